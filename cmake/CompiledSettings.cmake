# The system's configuration is compiled in: these cache variables end up in a
# generated header and nothing at run time can change them.
set(VARNIX_USB_VENDOR "0x3A5C" CACHE STRING "USB vendor id of the adapter (hex or decimal)")
set(VARNIX_USB_PRODUCT "1" CACHE STRING "USB product id of the adapter")
set(VARNIX_SERVER_SCHEME "http" CACHE STRING "Scheme of the maker's download server")
set(VARNIX_SERVER_HOST "download.varnix.example" CACHE STRING "Host name of the maker's download server")
set(VARNIX_FIRMWARE_PASSPHRASE "VarnixFirmwareKeyBase" CACHE STRING "Firmware base pass phrase (21 ASCII letters)")
set(VARNIX_APPLICATION_NAME "Varnix Utility")

string(LENGTH "${VARNIX_FIRMWARE_PASSPHRASE}" _varnix_pass_len)
if(NOT _varnix_pass_len EQUAL 21)
  message(FATAL_ERROR "VARNIX_FIRMWARE_PASSPHRASE must be 21 ASCII letters")
endif()

set(VARNIX_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/compiled_settings.h.in
  ${VARNIX_GENERATED_INCLUDE_DIR}/varnix/compiled_settings.h @ONLY)
