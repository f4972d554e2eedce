<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>MyLangName</source>
        <translation>English</translation>
    </message>
    <message>
        <source>数据恢复</source>
        <translation>Data recovery</translation>
    </message>
    <message>
        <source>您有旧版本的数据可以恢复，需要恢复吗？</source>
        <translation>There is data of an earlier version that can be restored. Do you want to restore it?</translation>
    </message>
</context>
</TS>
