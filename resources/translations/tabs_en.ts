<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="focusLimit1">
        <source>Focus limiter 1</source>
        <translation>Focus limiter 1</translation>
    </message>
    <message id="focusLimit1Range">
        <source>Range</source>
        <translation>Range</translation>
    </message>
    <message id="focusLimit1Segment">
        <source>Segment</source>
        <translation>Segment</translation>
    </message>
    <message id="focusLimit1Short">
        <source>Near</source>
        <translation>Near</translation>
    </message>
    <message id="focusLimit1Long">
        <source>Far</source>
        <translation>Far</translation>
    </message>
    <message id="focusLimitSwPos1TitleType0">
        <source>Switch in the lower position</source>
        <translation>Switch in the lower position</translation>
    </message>
    <message id="focusLimitSwPos1TitleType1">
        <source>Switch in the middle position</source>
        <translation>Switch in the middle position</translation>
    </message>
    <message id="focusLimit2">
        <source>Focus limiter 2</source>
        <translation>Focus limiter 2</translation>
    </message>
    <message id="focusLimit2Range">
        <source>Range</source>
        <translation>Range</translation>
    </message>
    <message id="focusLimit2Segment">
        <source>Segment</source>
        <translation>Segment</translation>
    </message>
    <message id="focusLimit2Short">
        <source>Near</source>
        <translation>Near</translation>
    </message>
    <message id="focusLimit2Long">
        <source>Far</source>
        <translation>Far</translation>
    </message>
    <message id="focusLimitSwPos2TitleType0">
        <source>Switch in the middle position</source>
        <translation>Switch in the middle position</translation>
    </message>
    <message id="focusLimitSwPos2TitleType1">
        <source>Switch in the lower position</source>
        <translation>Switch in the lower position</translation>
    </message>
    <message id="fullTimeManualTitle">
        <source>Full-time manual focus</source>
        <translation>Full-time manual focus</translation>
    </message>
    <message id="fullTimeManualEnable">
        <source>Enable full-time manual focus</source>
        <translation>Enable full-time manual focus</translation>
    </message>
    <message id="fullTimeManual1">
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message id="fullTimeManual2">
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message id="fullTimeManual3">
        <source>High</source>
        <translation>High</translation>
    </message>
    <message id="fullTimeManualValue">
        <source>Level</source>
        <translation>Level</translation>
    </message>
    <message id="kxModeTitle">
        <source>KX mode</source>
        <translation>KX mode</translation>
    </message>
    <message id="kxMode1">
        <source>Mode 1</source>
        <translation>Mode 1</translation>
    </message>
    <message id="kxMode2">
        <source>Mode 2 (standard)</source>
        <translation>Mode 2 (standard)</translation>
    </message>
    <message id="kxMode3">
        <source>Mode 3</source>
        <translation>Mode 3</translation>
    </message>
    <message id="kxModeDescription">
        <source>Choose how the lens's image stabiliser works. The new mode takes effect once the settings have been written to the lens.</source>
        <translation>Choose how the lens's image stabiliser works. The new mode takes effect once the settings have been written to the lens.</translation>
    </message>
</context>
</TS>
