<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="zoomUnit">
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message id="focusUnit1">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="focusUnit2">
        <source>Middle</source>
        <translation>Middle</translation>
    </message>
    <message id="focusUnit3">
        <source>Infinity</source>
        <translation>Infinity</translation>
    </message>
    <message id="focusMaximumTitle">
        <source>Maximum</source>
        <translation>Maximum</translation>
    </message>
    <message id="focusDefaultTitle">
        <source>Centre</source>
        <translation>Centre</translation>
    </message>
    <message id="focusMinimumTitle">
        <source>Minimum</source>
        <translation>Minimum</translation>
    </message>
</context>
</TS>
