<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name></name>
    <message id="notConnectMessage">
        <source>No lens is connected</source>
        <translation>レンズが接続されていません</translation>
    </message>
    <message id="notConnect1">
        <source>1. Attach the lens to the Varnix USB adapter.</source>
        <translation>1. レンズを Varnix USB アダプターに取り付けてください。</translation>
    </message>
    <message id="notConnect2">
        <source>2. Connect the adapter to this computer with its USB cable. The lens is detected automatically.</source>
        <translation>2. アダプターを USB ケーブルでこのコンピューターに接続してください。レンズは自動的に認識されます。</translation>
    </message>
    <message id="notConnectLens">
        <source>Lens on the USB adapter</source>
        <translation>USB アダプターに付けたレンズ</translation>
    </message>
    <message id="notConnectPC">
        <source>This computer</source>
        <translation>このコンピューター</translation>
    </message>
</context>
</TS>
