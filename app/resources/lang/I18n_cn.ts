<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>MyLangName</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>数据恢复</source>
        <translation>数据恢复</translation>
    </message>
    <message>
        <source>您有旧版本的数据可以恢复，需要恢复吗？</source>
        <translation>您有旧版本的数据可以恢复，需要恢复吗？</translation>
    </message>
</context>
</TS>
