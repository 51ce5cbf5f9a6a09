<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name></name>
    <message id="zoomUnit">
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message id="focusUnit1">
        <source>Close</source>
        <translation>近距離</translation>
    </message>
    <message id="focusUnit2">
        <source>Middle</source>
        <translation>中間</translation>
    </message>
    <message id="focusUnit3">
        <source>Infinity</source>
        <translation>無限遠</translation>
    </message>
    <message id="focusMaximumTitle">
        <source>Maximum</source>
        <translation>最大</translation>
    </message>
    <message id="focusDefaultTitle">
        <source>Centre</source>
        <translation>中央</translation>
    </message>
    <message id="focusMinimumTitle">
        <source>Minimum</source>
        <translation>最小</translation>
    </message>
    <message id="focusCellAccessibleName">
        <extracomment>A cell of the focus adjustment table as a screen reader names it: %1 the zoom label of its row (24mm), %2 the distance of its column (Close).</extracomment>
        <source>%1, %2</source>
        <translation>%1、%2</translation>
    </message>
    <message id="focusCellAccessibleValue">
        <extracomment>A cell in use as a screen reader reads it through the table: %1 its name (24mm, Close), %2 its value (5).</extracomment>
        <source>%1, %2</source>
        <translation>%1、%2</translation>
    </message>
</context>
</TS>
