<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="notConnectMessage">
        <source>No lens is connected</source>
        <translation>No lens is connected</translation>
    </message>
    <message id="notConnect1">
        <source>1. Attach the lens to the Varnix USB adapter.</source>
        <translation>1. Attach the lens to the Varnix USB adapter.</translation>
    </message>
    <message id="notConnect2">
        <source>2. Connect the adapter to this computer with its USB cable. The lens is detected automatically.</source>
        <translation>2. Connect the adapter to this computer with its USB cable. The lens is detected automatically.</translation>
    </message>
    <message id="notConnectLens">
        <source>Lens on the USB adapter</source>
        <translation>Lens on the USB adapter</translation>
    </message>
    <message id="notConnectPC">
        <source>This computer</source>
        <translation>This computer</translation>
    </message>
</context>
</TS>
