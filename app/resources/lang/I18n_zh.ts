<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>MyLangName</source>
        <translation>繁體中文</translation>
    </message>
    <message>
        <source>数据恢复</source>
        <translation>資料恢復</translation>
    </message>
    <message>
        <source>您有旧版本的数据可以恢复，需要恢复吗？</source>
        <translation>您有舊版本的資料可以恢復，需要恢復嗎？</translation>
    </message>
</context>
</TS>
