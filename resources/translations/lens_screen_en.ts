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
        <source>Check for Update…</source>
        <translation>Check for Update…</translation>
    </message>
    <message id="tabFocusAdjustment">
        <source>Focus Adjustment</source>
        <translation>Focus Adjustment</translation>
    </message>
    <message id="tabLimiter">
        <source>Focus Limiter</source>
        <translation>Focus Limiter</translation>
    </message>
    <message id="tabMiscellaneous">
        <source>Other Settings</source>
        <translation>Other Settings</translation>
    </message>
    <message id="btnCustomLoad">
        <source>Open…</source>
        <translation>Open…</translation>
    </message>
    <message id="btnCustomSave">
        <source>Save As…</source>
        <translation>Save As…</translation>
    </message>
    <message id="btnFactoryDefault">
        <source>Restore Factory Settings</source>
        <translation>Restore Factory Settings</translation>
    </message>
    <message id="btnCustomSet">
        <source>Write to Lens</source>
        <translation>Write to Lens</translation>
    </message>
</context>
</TS>
