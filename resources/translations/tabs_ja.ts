<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name></name>
    <message id="focusLimit1">
        <source>Focus limiter 1</source>
        <translation>フォーカスリミッター 1</translation>
    </message>
    <message id="focusLimit1Range">
        <source>Range</source>
        <translation>範囲</translation>
    </message>
    <message id="focusLimit1Segment">
        <source>Segment</source>
        <translation>区間</translation>
    </message>
    <message id="focusLimit1Short">
        <source>Near</source>
        <translation>至近側</translation>
    </message>
    <message id="focusLimit1Long">
        <source>Far</source>
        <translation>無限遠側</translation>
    </message>
    <message id="focusLimitSwPos1TitleType0">
        <source>Switch in the lower position</source>
        <translation>スイッチ：下の位置</translation>
    </message>
    <message id="focusLimitSwPos1TitleType1">
        <source>Switch in the middle position</source>
        <translation>スイッチ：中央の位置</translation>
    </message>
    <message id="focusLimit2">
        <source>Focus limiter 2</source>
        <translation>フォーカスリミッター 2</translation>
    </message>
    <message id="focusLimit2Range">
        <source>Range</source>
        <translation>範囲</translation>
    </message>
    <message id="focusLimit2Segment">
        <source>Segment</source>
        <translation>区間</translation>
    </message>
    <message id="focusLimit2Short">
        <source>Near</source>
        <translation>至近側</translation>
    </message>
    <message id="focusLimit2Long">
        <source>Far</source>
        <translation>無限遠側</translation>
    </message>
    <message id="focusLimitSwPos2TitleType0">
        <source>Switch in the middle position</source>
        <translation>スイッチ：中央の位置</translation>
    </message>
    <message id="focusLimitSwPos2TitleType1">
        <source>Switch in the lower position</source>
        <translation>スイッチ：下の位置</translation>
    </message>
    <message id="fullTimeManualTitle">
        <source>Full-time manual focus</source>
        <translation>フルタイムマニュアルフォーカス</translation>
    </message>
    <message id="fullTimeManualEnable">
        <source>Enable full-time manual focus</source>
        <translation>フルタイムマニュアルフォーカスを有効にする</translation>
    </message>
    <message id="fullTimeManual1">
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message id="fullTimeManual2">
        <source>Standard</source>
        <translation>標準</translation>
    </message>
    <message id="fullTimeManual3">
        <source>High</source>
        <translation>高</translation>
    </message>
    <message id="fullTimeManualValue">
        <source>Level</source>
        <translation>レベル</translation>
    </message>
    <message id="kxModeTitle">
        <source>KX mode</source>
        <translation>KXモード</translation>
    </message>
    <message id="kxMode1">
        <source>Mode 1</source>
        <translation>モード 1</translation>
    </message>
    <message id="kxMode2">
        <source>Mode 2 (standard)</source>
        <translation>モード 2（標準）</translation>
    </message>
    <message id="kxMode3">
        <source>Mode 3</source>
        <translation>モード 3</translation>
    </message>
    <message id="kxModeDescription">
        <source>Choose how the lens's image stabiliser works. The new mode takes effect once the settings have been written to the lens.</source>
        <translation>レンズの手ブレ補正の動作を選びます。新しいモードは、設定をレンズに書き込んだ後に有効になります。</translation>
    </message>
</context>
</TS>
