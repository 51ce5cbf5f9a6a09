function(varnix_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat -Wformat-security)
  if(VARNIX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
