<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message id="adjustFileFilter">
        <source>Adjustment files</source>
        <translation>Adjustment files</translation>
    </message>
    <message id="fileReplaceQuestion">
        <source>“%1” already exists. Do you want to replace it?</source>
        <translation>“%1” already exists. Do you want to replace it?</translation>
    </message>
    <message id="fileReplaceInformative">
        <source>A file with the same name already exists in this folder. Replacing it will overwrite its contents.</source>
        <translation>A file with the same name already exists in this folder. Replacing it will overwrite its contents.</translation>
    </message>
    <message id="infoVersion">
        <source>Ver. </source>
        <translation>Ver. </translation>
    </message>
</context>
</TS>
