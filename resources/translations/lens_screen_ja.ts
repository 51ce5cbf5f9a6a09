<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name></name>
    <message id="infoModel">
        <source>Model:</source>
        <translation>モデル:</translation>
    </message>
    <message id="infoMount">
        <source>Mount:</source>
        <translation>マウント:</translation>
    </message>
    <message id="infoFirmware">
        <source>Firmware:</source>
        <translation>ファームウェア:</translation>
    </message>
    <message id="btnUpdate">
        <source>Check for Update…</source>
        <translation>アップデートを確認…</translation>
    </message>
    <message id="tabFocusAdjustment">
        <source>Focus Adjustment</source>
        <translation>フォーカス調整</translation>
    </message>
    <message id="tabLimiter">
        <source>Focus Limiter</source>
        <translation>フォーカスリミッター</translation>
    </message>
    <message id="tabMiscellaneous">
        <source>Other Settings</source>
        <translation>その他の設定</translation>
    </message>
    <message id="btnCustomLoad">
        <source>Open…</source>
        <translation>開く…</translation>
    </message>
    <message id="btnCustomSave">
        <source>Save As…</source>
        <translation>別名で保存…</translation>
    </message>
    <message id="btnFactoryDefault">
        <source>Restore Factory Settings</source>
        <translation>工場出荷時の設定に戻す</translation>
    </message>
    <message id="btnCustomSet">
        <source>Write to Lens</source>
        <translation>レンズに書き込む</translation>
    </message>
</context>
</TS>
