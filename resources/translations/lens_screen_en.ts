<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="infoModel">
        <source>Model:</source>
        <translation>Model:</translation>
    </message>
    <message id="infoMount">
        <source>Mount:</source>
        <translation>Mount:</translation>
    </message>
    <message id="infoFirmware">
        <source>Firmware:</source>
        <translation>Firmware:</translation>
    </message>
    <message id="btnUpdate">
        <source>Check for &amp;Update…</source>
        <translation>Check for &amp;Update…</translation>
    </message>
    <message id="tabFocusAdjustment">
        <source>Focus A&amp;djustment</source>
        <translation>Focus A&amp;djustment</translation>
    </message>
    <message id="tabLimiter">
        <source>Focus &amp;Limiter</source>
        <translation>Focus &amp;Limiter</translation>
    </message>
    <message id="tabMiscellaneous">
        <source>O&amp;ther Settings</source>
        <translation>O&amp;ther Settings</translation>
    </message>
    <message id="btnCustomLoad">
        <source>&amp;Open…</source>
        <translation>&amp;Open…</translation>
    </message>
    <message id="btnCustomSave">
        <source>Save &amp;As…</source>
        <translation>Save &amp;As…</translation>
    </message>
    <message id="btnFactoryDefault">
        <source>&amp;Restore Factory Settings</source>
        <translation>&amp;Restore Factory Settings</translation>
    </message>
    <message id="btnCustomSet">
        <source>&amp;Write to Lens</source>
        <translation>&amp;Write to Lens</translation>
    </message>
</context>
</TS>
