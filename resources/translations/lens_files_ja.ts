<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name></name>
    <message id="adjustFileFilter">
        <source>Adjustment files</source>
        <translation>調整ファイル</translation>
    </message>
    <message id="fileReplaceQuestion">
        <source>“%1” already exists. Do you want to replace it?</source>
        <translation>「%1」はすでに存在します。置き換えますか？</translation>
    </message>
    <message id="fileReplaceInformative">
        <source>A file with the same name already exists in this folder. Replacing it will overwrite its contents.</source>
        <translation>このフォルダには同じ名前のファイルがすでにあります。置き換えると、その内容は上書きされます。</translation>
    </message>
    <message id="infoVersion">
        <source>Ver. </source>
        <translation>Ver. </translation>
    </message>
</context>
</TS>
