<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>tormel::Note</name>
    <message numerus="yes">
        <source>Copied %Ln character(s)</source>
        <translation>
            <numerusform>Copied %Ln character</numerusform>
            <numerusform>Copied %Ln characters</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Romanized and copied %Ln character(s)</source>
        <translation>
            <numerusform>Romanized and copied %Ln character</numerusform>
            <numerusform>Romanized and copied %Ln characters</numerusform>
        </translation>
    </message>
</context>
</TS>
