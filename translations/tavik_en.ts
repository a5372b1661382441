<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ko_KR">
<context>
    <name>Tavik</name>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="21"/>
        <source>가상미디장치가 설치되지 않았습니다.</source>
        <translation>No MIDI input device was found.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="22"/>
        <source>미디장치를 열수 없습니다.<byte value="xd"/>다른곳에서 장치를 사용중인지 확인하십시오.</source>
        <translation>The MIDI device cannot be opened.<byte value="xd"/>Check whether another program is using it.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="23"/>
        <source>JACK 장치 연결에 실패하였습니다. 기본장치에 연결됩니다.</source>
        <translation>Could not connect to JACK. Playing through the default output instead.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="24"/>
        <source>JACK 구동 실패! 기본장치에 연결됩니다.</source>
        <translation>The JACK output failed to start! Playing through the default output instead.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="25"/>
        <source>bassmidi 초기화 에러</source>
        <translation>The synthesizer could not be initialised.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="26"/>
        <source>오디오 출력 장치를 열 수 없습니다. 소리 없이 계속합니다.</source>
        <translation>The audio output device cannot be opened. Continuing without sound.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="27"/>
        <source>변경된 내용을 저장 하시겠습니까?</source>
        <translation>Do you want to save the changes?</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="28"/>
        <source>사운드폰트그룹 파일을 찾을 수 없습니다.
</source>
        <translation>The soundfont group file cannot be found:
</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="29"/>
        <source>사운드폰트 파일을 찾을 수 없습니다.
</source>
        <translation>The soundfont file cannot be found:
</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="30"/>
        <source>사운드폰트를 로딩할 수 없습니다.
</source>
        <translation>The soundfont cannot be loaded:
</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="31"/>
        <source>사용안함</source>
        <translation>Off</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="32"/>
        <source>모노</source>
        <translation>Mono</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="33"/>
        <source>패닝</source>
        <translation>Panning</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="34"/>
        <source>중앙</source>
        <translation>Centre</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="35"/>
        <source>확인</source>
        <translation>Confirm</translation>
    </message>
</context>
</TS>
