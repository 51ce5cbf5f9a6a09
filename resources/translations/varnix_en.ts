<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="menuAppItemQuit">
        <source>&amp;Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message id="menuFileItem">
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message id="menuOpen">
        <source>&amp;Open Adjustment File…</source>
        <translation>&amp;Open Adjustment File…</translation>
    </message>
    <message id="menuSaveAs">
        <source>Save Adjustment File &amp;As…</source>
        <translation>Save Adjustment File &amp;As…</translation>
    </message>
    <message id="menuFactory">
        <source>&amp;Restore Factory Settings</source>
        <translation>&amp;Restore Factory Settings</translation>
    </message>
    <message id="menuEditItem">
        <source>&amp;Edit</source>
        <translation>&amp;Edit</translation>
    </message>
    <message id="menuEditUndo">
        <source>&amp;Undo</source>
        <translation>&amp;Undo</translation>
    </message>
    <message id="menuEditRedo">
        <source>&amp;Redo</source>
        <translation>&amp;Redo</translation>
    </message>
    <message id="menuEditCut">
        <source>Cu&amp;t</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message id="menuEditCopy">
        <source>&amp;Copy</source>
        <translation>&amp;Copy</translation>
    </message>
    <message id="menuEditPaste">
        <source>&amp;Paste</source>
        <translation>&amp;Paste</translation>
    </message>
    <message id="menuEditSelectAll">
        <source>Select &amp;All</source>
        <translation>Select &amp;All</translation>
    </message>
    <message id="menuViewItem">
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message id="menuFocusAdjustment">
        <source>Focus A&amp;djustment</source>
        <translation>Focus A&amp;djustment</translation>
    </message>
    <message id="menuFocusLimit">
        <source>Focus &amp;Limiter</source>
        <translation>Focus &amp;Limiter</translation>
    </message>
    <message id="menuCustom">
        <source>O&amp;ther Settings</source>
        <translation>O&amp;ther Settings</translation>
    </message>
    <message id="menuHelpItem">
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message id="menuHelpItemAbout">
        <source>&amp;About Varnix Utility</source>
        <translation>&amp;About Varnix Utility</translation>
    </message>
    <message id="menuHelpItemDownloadSite">
        <source>&amp;Download Site</source>
        <translation>&amp;Download Site</translation>
    </message>
    <message id="menuHelpItemManual">
        <source>User &amp;Manual</source>
        <translation>User &amp;Manual</translation>
    </message>
    <message id="menuHelpItemUserInformation">
        <source>&amp;Information for Users</source>
        <translation>&amp;Information for Users</translation>
    </message>
    <message id="downloadUrl">
        <source>https://www.varnix.example/en/download/</source>
        <translation>https://www.varnix.example/en/download/</translation>
    </message>
    <message id="manualUrl">
        <source>https://www.varnix.example/en/manual/</source>
        <translation>https://www.varnix.example/en/manual/</translation>
    </message>
    <message id="dialogBtnOK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="dialogBtnCancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="dialogBtnYes">
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message id="dialogBtnNo">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="dialogCustomizeCautionTitle">
        <source>Write the settings to the lens?</source>
        <translation>Write the settings to the lens?</translation>
    </message>
    <message id="dialogCustomizeCautionMessage">
        <source>The edited settings replace the settings stored in the lens. Do not remove the lens or the adapter while writing.</source>
        <translation>The edited settings replace the settings stored in the lens. Do not remove the lens or the adapter while writing.</translation>
    </message>
    <message id="dialogInitializeCautionTitle">
        <source>Restore the factory settings?</source>
        <translation>Restore the factory settings?</translation>
    </message>
    <message id="dialogInitializeCautionMessage">
        <source>All settings of the lens return to their factory values.</source>
        <translation>All settings of the lens return to their factory values.</translation>
    </message>
    <message id="dialogSetAdjustDataCompleteTitle">
        <source>Settings written</source>
        <translation>Settings written</translation>
    </message>
    <message id="dialogSetAdjustDataCompleteMessage">
        <source>The lens now uses the edited settings.</source>
        <translation>The lens now uses the edited settings.</translation>
    </message>
    <message id="dialogSetDefaultDataCompleteTitle">
        <source>Factory settings restored</source>
        <translation>Factory settings restored</translation>
    </message>
    <message id="dialogSetDefaultDataCompleteMessage">
        <source>The lens now uses its factory settings.</source>
        <translation>The lens now uses its factory settings.</translation>
    </message>
    <message id="dialogUpdateAdapterConfirmTitle">
        <source>New adapter firmware</source>
        <translation>New adapter firmware</translation>
    </message>
    <message id="dialogUpdateAdapterConfirmMessage">
        <source>Newer firmware for the adapter is available. Update now?</source>
        <translation>Newer firmware for the adapter is available. Update now?</translation>
    </message>
    <message id="dialogUpdateAdapterCautionTitle">
        <source>Before the adapter update</source>
        <translation>Before the adapter update</translation>
    </message>
    <message id="dialogUpdateAdapterCautionMessage">
        <source>Do not remove the adapter or quit the program until the update has finished.</source>
        <translation>Do not remove the adapter or quit the program until the update has finished.</translation>
    </message>
    <message id="dialogUpdateLensConfirmTitle">
        <source>New lens firmware</source>
        <translation>New lens firmware</translation>
    </message>
    <message id="dialogUpdateLensConfirmMessage">
        <source>Newer firmware for the lens is available. Update now?</source>
        <translation>Newer firmware for the lens is available. Update now?</translation>
    </message>
    <message id="dialogUpdateLensCautionTitle">
        <source>Before the lens update</source>
        <translation>Before the lens update</translation>
    </message>
    <message id="dialogUpdateLensCautionMessage">
        <source>Do not remove the lens or the adapter until the update has finished. The lens settings return to their factory values.</source>
        <translation>Do not remove the lens or the adapter until the update has finished. The lens settings return to their factory values.</translation>
    </message>
    <message id="dialogUpdateLensLatestTitle">
        <source>Firmware is up to date</source>
        <translation>Firmware is up to date</translation>
    </message>
    <message id="dialogUpdateLensLatestMessage">
        <source>The lens already has the newest firmware.</source>
        <translation>The lens already has the newest firmware.</translation>
    </message>
    <message id="dialogUpdateCompleteTitle">
        <source>Update finished</source>
        <translation>Update finished</translation>
    </message>
    <message id="dialogUpdateCompleteMessage">
        <source>The firmware was updated.</source>
        <translation>The firmware was updated.</translation>
    </message>
    <message id="dialogUserInformationTitle">
        <source>Information for users</source>
        <translation>Information for users</translation>
    </message>
    <message id="dialogUserInformationMessage">
        <source>Connect one adapter at a time and keep the lens attached while the program talks to it.</source>
        <translation>Connect one adapter at a time and keep the lens attached while the program talks to it.</translation>
    </message>
    <message id="dialogAdapterConnectErrorTitle">
        <source>Adapter not found</source>
        <translation>Adapter not found</translation>
    </message>
    <message id="dialogAdapterConnectErrorMessage">
        <source>Check the USB cable and connect the adapter.</source>
        <translation>Check the USB cable and connect the adapter.</translation>
    </message>
    <message id="dialogAdapterConnectErrorReasonQuit">
        <source>Varnix Utility closes when you press OK. Start it again once the adapter is connected.</source>
        <translation>Varnix Utility closes when you press OK. Start it again once the adapter is connected.</translation>
    </message>
    <message id="dialogAdapterConnectErrorReasonReopen">
        <source>When you press OK, Varnix Utility looks for the adapter again by itself.</source>
        <translation>When you press OK, Varnix Utility looks for the adapter again by itself.</translation>
    </message>
    <message id="dialogAdapterOpenErrorTitle">
        <source>Adapter cannot be opened</source>
        <translation>Adapter cannot be opened</translation>
    </message>
    <message id="dialogAdapterOpenErrorMessagePermission">
        <source>The adapter is connected, but your user may not open it. Install the udev rule from the README and replug the adapter, or add your user to the &quot;dialout&quot; group and log in again.</source>
        <translation>The adapter is connected, but your user may not open it. Install the udev rule from the README and replug the adapter, or add your user to the &quot;dialout&quot; group and log in again.</translation>
    </message>
    <message id="dialogAdapterOpenErrorMessageBusy">
        <source>The adapter is connected, but another program is using it. Close that program.</source>
        <translation>The adapter is connected, but another program is using it. Close that program.</translation>
    </message>
    <message id="dialogAdapterOpenErrorReasonQuit">
        <source>Varnix Utility closes when you press OK. Start it again once that is done.</source>
        <translation>Varnix Utility closes when you press OK. Start it again once that is done.</translation>
    </message>
    <message id="dialogLensDisconnectedErrorTitle">
        <source>Lens removed</source>
        <translation>Lens removed</translation>
    </message>
    <message id="dialogLensDisconnectedErrorMessage">
        <source>Attach the lens to the adapter again.</source>
        <translation>Attach the lens to the adapter again.</translation>
    </message>
    <message id="dialogNetworkConnectErrorTitle">
        <source>No connection to the server</source>
        <translation>No connection to the server</translation>
    </message>
    <message id="dialogNetworkConnectErrorMessage">
        <source>The adapter information could not be downloaded. Check the network connection.</source>
        <translation>The adapter information could not be downloaded. Check the network connection.</translation>
    </message>
    <message id="dialogOverCurrentErrorTitle">
        <source>Over-current</source>
        <translation>Over-current</translation>
    </message>
    <message id="dialogOverCurrentErrorMessage">
        <source>The adapter detected an over-current. Remove the lens and check it.</source>
        <translation>The adapter detected an over-current. Remove the lens and check it.</translation>
    </message>
    <message id="dialogLensConnectErrorTitle">
        <source>Lens not connected</source>
        <translation>Lens not connected</translation>
    </message>
    <message id="dialogLensConnectErrorMessage">
        <source>Remove the lens and attach it again.</source>
        <translation>Remove the lens and attach it again.</translation>
    </message>
    <message id="dialogGetModelInfoErrorTitle">
        <source>Lens information unavailable</source>
        <translation>Lens information unavailable</translation>
    </message>
    <message id="dialogGetModelInfoErrorMessage">
        <source>The information about this lens model could not be read.</source>
        <translation>The information about this lens model could not be read.</translation>
    </message>
    <message id="dialogGetModelInfoErrorReasonReattach">
        <source>Check the network connection, then remove the lens from the adapter and attach it again.</source>
        <translation>Check the network connection, then remove the lens from the adapter and attach it again.</translation>
    </message>
    <message id="dialogGetAdjustDataErrorTitle">
        <source>Settings not read</source>
        <translation>Settings not read</translation>
    </message>
    <message id="dialogGetAdjustDataErrorMessage">
        <source>The lens settings could not be read. The factory settings are shown.</source>
        <translation>The lens settings could not be read. The factory settings are shown.</translation>
    </message>
    <message id="dialogSetAdjustDataErrorTitle">
        <source>Settings not written</source>
        <translation>Settings not written</translation>
    </message>
    <message id="dialogSetAdjustDataErrorMessage">
        <source>Writing the settings to the lens failed.</source>
        <translation>Writing the settings to the lens failed.</translation>
    </message>
    <message id="dialogSetDefaultDataErrorTitle">
        <source>Factory settings not restored</source>
        <translation>Factory settings not restored</translation>
    </message>
    <message id="dialogSetDefaultDataErrorMessage">
        <source>Restoring the factory settings failed.</source>
        <translation>Restoring the factory settings failed.</translation>
    </message>
    <message id="dialogSaveAdjustDataErrorTitle">
        <source>File not saved</source>
        <translation>File not saved</translation>
    </message>
    <message id="dialogSaveAdjustDataErrorMessage">
        <source>The adjustment file could not be saved.</source>
        <translation>The adjustment file could not be saved.</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorTitle">
        <source>File not loaded</source>
        <translation>File not loaded</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorMessage">
        <source>The adjustment file could not be loaded.</source>
        <translation>The adjustment file could not be loaded.</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorReasonFormat">
        <source>The file is not an adjustment file.</source>
        <translation>The file is not an adjustment file.</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorReasonModel">
        <source>The file belongs to another lens model.</source>
        <translation>The file belongs to another lens model.</translation>
    </message>
    <message id="dialogLoadAdjustDataErrorReasonValue">
        <source>The file holds a value that is not valid.</source>
        <translation>The file holds a value that is not valid.</translation>
    </message>
    <message id="dialogUpdateErrorTitle">
        <source>Update failed</source>
        <translation>Update failed</translation>
    </message>
    <message id="dialogUpdateErrorMessage">
        <source>The firmware could not be updated.</source>
        <translation>The firmware could not be updated.</translation>
    </message>
    <message id="dialogUpdateErrorReasonNetwork">
        <source>The server could not be reached.</source>
        <translation>The server could not be reached.</translation>
    </message>
    <message id="dialogUpdateErrorReasonDownload">
        <source>The firmware could not be downloaded.</source>
        <translation>The firmware could not be downloaded.</translation>
    </message>
    <message id="dialogUpdateErrorReasonDecode">
        <source>The firmware file is damaged.</source>
        <translation>The firmware file is damaged.</translation>
    </message>
    <message id="dialogUpdateErrorReasonSend">
        <source>Sending the firmware to the device failed.</source>
        <translation>Sending the firmware to the device failed.</translation>
    </message>
    <message id="dialogOpenLicenseErrorTitle">
        <source>Licence not opened</source>
        <translation>Licence not opened</translation>
    </message>
    <message id="dialogOpenLicenseErrorMessage">
        <source>The licence document could not be opened.</source>
        <translation>The licence document could not be opened.</translation>
    </message>
    <message id="dialogOpenManualErrorTitle">
        <source>Manual not opened</source>
        <translation>Manual not opened</translation>
    </message>
    <message id="dialogOpenManualErrorMessage">
        <source>The user manual could not be opened.</source>
        <translation>The user manual could not be opened.</translation>
    </message>
    <message id="dialogSetAdjustDataTitle">
        <source>Writing</source>
        <translation>Writing</translation>
    </message>
    <message id="dialogSetAdjustDataMessage">
        <source>Writing the settings to the lens.</source>
        <translation>Writing the settings to the lens.</translation>
    </message>
    <message id="dialogSetDefaultDataTitle">
        <source>Restoring</source>
        <translation>Restoring</translation>
    </message>
    <message id="dialogSetDefaultDataMessage">
        <source>Restoring the factory settings.</source>
        <translation>Restoring the factory settings.</translation>
    </message>
    <message id="dialogCheckUpdateTitle">
        <source>Checking</source>
        <translation>Checking</translation>
    </message>
    <message id="dialogCheckUpdateMessage">
        <source>Checking the server for new firmware.</source>
        <translation>Checking the server for new firmware.</translation>
    </message>
    <message id="aboutTitle">
        <source>Lens adjustment and firmware utility</source>
        <translation>Lens adjustment and firmware utility</translation>
    </message>
    <message id="appName">
        <source>Varnix Utility</source>
        <translation>Varnix Utility</translation>
    </message>
    <message id="aboutWindowTitle">
        <source>About Varnix Utility</source>
        <translation>About Varnix Utility</translation>
    </message>
    <message id="aboutVersion">
        <source>Version </source>
        <translation>Version </translation>
    </message>
    <message id="aboutCopyright">
        <source>Copyright © Varnix. All rights reserved.</source>
        <translation>Copyright © Varnix. All rights reserved.</translation>
    </message>
    <message id="aboutBtnLicense">
        <source>Licence Agreement</source>
        <translation>Licence Agreement</translation>
    </message>
    <message id="licenseFileName">
        <source>license</source>
        <translation>license</translation>
    </message>
    <message id="updateTitle">
        <source>Firmware Update</source>
        <translation>Firmware Update</translation>
    </message>
    <message id="updateStateConnecting">
        <source>Connecting to the server…</source>
        <translation>Connecting to the server…</translation>
    </message>
    <message id="updateStateDownloading">
        <source>Downloading the firmware…</source>
        <translation>Downloading the firmware…</translation>
    </message>
    <message id="updateStateDecoding">
        <source>Checking the firmware…</source>
        <translation>Checking the firmware…</translation>
    </message>
    <message id="updateStateSending">
        <source>Writing the firmware. Do not remove the lens or the adapter.</source>
        <translation>Writing the firmware. Do not remove the lens or the adapter.</translation>
    </message>
</context>
</TS>
