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
        <source>Check for &amp;Update…</source>
        <translation>アップデートを確認(&amp;U)…</translation>
    </message>
    <message id="tabFocusAdjustment">
        <source>Focus A&amp;djustment</source>
        <translation>フォーカス調整(&amp;D)</translation>
    </message>
    <message id="tabLimiter">
        <source>Focus &amp;Limiter</source>
        <translation>フォーカスリミッター(&amp;L)</translation>
    </message>
    <message id="tabMiscellaneous">
        <source>O&amp;ther Settings</source>
        <translation>その他の設定(&amp;T)</translation>
    </message>
    <message id="btnCustomLoad">
        <source>&amp;Open…</source>
        <translation>開く(&amp;O)…</translation>
    </message>
    <message id="btnCustomSave">
        <source>Save &amp;As…</source>
        <translation>別名で保存(&amp;A)…</translation>
    </message>
    <message id="btnFactoryDefault">
        <source>&amp;Restore Factory Settings</source>
        <translation>工場出荷時の設定に戻す(&amp;R)</translation>
    </message>
    <message id="btnCustomSet">
        <source>&amp;Write to Lens</source>
        <translation>レンズに書き込む(&amp;W)</translation>
    </message>
</context>
</TS>
