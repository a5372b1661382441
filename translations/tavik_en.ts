<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ko_KR">
<context>
    <name>Tavik</name>
    <message>
        <location filename="../src/app/channels_model.cpp" line="18"/>
        <source>정확한 프리셋</source>
        <translation>exact preset</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="19"/>
        <source>그룹이 고른 폰트</source>
        <translation>group&apos;s font choice</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="20"/>
        <source>뱅크 0으로 대체 (요청한 뱅크 </source>
        <translation>bank 0 instead (bank asked </translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="21"/>
        <source>표준 킷으로 대체 (요청한 킷 </source>
        <translation>standard kit instead (kit asked </translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="22"/>
        <source>꺼진 프리셋: 뱅크 0 (요청한 뱅크 </source>
        <translation>disabled preset: bank 0 (bank asked </translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="23"/>
        <source>프리셋 없음</source>
        <translation>no preset</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="24"/>
        <source>SysEx로 드럼 파트</source>
        <translation>drum part by SysEx</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="25"/>
        <source>드럼 맵으로 드럼 파트</source>
        <translation>drum part by the drum map</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="26"/>
        <source>XG 드럼 뱅크로 드럼 파트</source>
        <translation>drum part by an XG drum bank</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="27"/>
        <source>잠김</source>
        <translation>locked</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="28"/>
        <source>멜로디</source>
        <translation>melodic</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="29"/>
        <source>드럼</source>
        <translation>drum</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="30"/>
        <source>맵 </source>
        <translation>map </translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="31"/>
        <source>킷 </source>
        <translation>kit </translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="32"/>
        <source>켬</source>
        <translation>on</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="33"/>
        <source>끔</source>
        <translation>off</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="35"/>
        <source>포트-채널</source>
        <translation>Port-ch</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="35"/>
        <source>종류</source>
        <translation>Type</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="35"/>
        <source>모드</source>
        <translation>Mode</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="36"/>
        <source>받은 값</source>
        <translation>Received</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="36"/>
        <source>연주 프리셋</source>
        <translation>Playing</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="36"/>
        <source>이유</source>
        <translation>Why</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="37"/>
        <source>볼륨</source>
        <translation>Volume</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="37"/>
        <source>익스프레션</source>
        <translation>Expression</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="37"/>
        <source>팬</source>
        <translation>Pan</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="38"/>
        <source>서스테인</source>
        <translation>Sustain</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="38"/>
        <source>벤드 범위</source>
        <translation>Bend range</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="38"/>
        <source>누른 음</source>
        <translation>Held</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="39"/>
        <source>레벨</source>
        <translation>Level</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="39"/>
        <source>잠금</source>
        <translation>Lock</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="39"/>
        <source>뮤트</source>
        <translation>Mute</translation>
    </message>
    <message>
        <location filename="../src/app/channels_model.cpp" line="40"/>
        <source>솔로</source>
        <translation>Solo</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.cpp" line="91"/>
        <source>프리셋</source>
        <translation>Preset</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.cpp" line="100"/>
        <source>딜레이 SysEx를 인식합니다.</source>
        <translation>Accept delay SysEx</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.cpp" line="102"/>
        <source>부스트 사용</source>
        <translation>Use boost</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.cpp" line="108"/>
        <source>출력 리버브 사용</source>
        <translation>Output reverb</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.cpp" line="111"/>
        <source>벨로시티 비율 사용</source>
        <translation>Velocity scaling</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.cpp" line="114"/>
        <source>중복음 합치기</source>
        <translation>Merge repeated notes</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.cpp" line="115"/>
        <source>GS 리셋을 인식합니다.</source>
        <translation>Accept GS reset</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.h" line="21"/>
        <source>리버브</source>
        <translation>Reverb</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.h" line="22"/>
        <source>코러스</source>
        <translation>Chorus</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.h" line="23"/>
        <source>딜레이</source>
        <translation>Delay</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.h" line="24"/>
        <source>부스트</source>
        <translation>Boost</translation>
    </message>
    <message>
        <location filename="../src/app/effect_pages_model.h" line="25"/>
        <source>기타옵션</source>
        <translation>Options</translation>
    </message>
    <message>
        <location filename="../src/app/effects.cpp" line="65"/>
        <source>사용안함</source>
        <translation>Off</translation>
    </message>
    <message>
        <location filename="../src/app/effects.cpp" line="65"/>
        <source>모노</source>
        <translation>Mono</translation>
    </message>
    <message>
        <location filename="../src/app/effects.cpp" line="65"/>
        <source>패닝</source>
        <translation>Panning</translation>
    </message>
    <message>
        <location filename="../src/app/effects.cpp" line="65"/>
        <source>중앙</source>
        <translation>Centre</translation>
    </message>
    <message>
        <location filename="../src/app/gui/channels_window.cpp" line="48"/>
        <source>채널</source>
        <translation>Channels</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="251"/>
        <source>미디 입력 장치</source>
        <translation>MIDI input</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="251"/>
        <source>미디신호를 입력받을 장치를 선택합니다.</source>
        <translation>Chooses the device the MIDI input comes from.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="252"/>
        <source>장치변경</source>
        <translation>Change</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="253"/>
        <source>사운드 폰트</source>
        <translation>Soundfont</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="253"/>
        <source>음원으로 사용할 SF2  사운드폰트를 선택합니다.</source>
        <translation>Chooses the SF2 soundfont to play with.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="254"/>
        <source>사운드폰트의 악기를 조회하고 그룹을 편집합니다.</source>
        <translation>Shows the soundfont&apos;s instruments and edits the group.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="255"/>
        <source>폰트변경</source>
        <translation>Change</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="256"/>
        <source>마스터 볼륨</source>
        <translation>Volume</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="256"/>
        <source>믹싱 볼륨 레벨을 설정합니다</source>
        <translation>Sets the mix volume</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="258"/>
        <source>드럼채널</source>
        <translation>Drums</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="258"/>
        <source>드럼 채널을 선택하고 드럼의 볼륨과 음색을 설정합니다.</source>
        <translation>Chooses the drum channels and sets the drums&apos; level and tone.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="259"/>
        <source>스테레오 확장</source>
        <translation>Stereo width</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="259"/>
        <source>스테레오 분리감을 증가시킵니다.</source>
        <translation>Widens the stereo image.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="260"/>
        <source>리셋</source>
        <translation>Reset</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="261"/>
        <source>모든 채널을 초기화 합니다.  앞서 입력된 미디신호로 인해 잘못된 음이 들린다면 눌러주세요.</source>
        <translation>Resets all channels. Press it when earlier MIDI messages left notes sounding wrong.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="263"/>
        <source>리버브 증가</source>
        <translation>Reverb</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="264"/>
        <source>전 채널의 리버브 최소값을 설정합니다. 각 채널별 리버브는 여기에 더해집니다.</source>
        <translation>Sets the least reverb of every channel; each channel&apos;s own reverb is added to it.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="265"/>
        <source>종료</source>
        <translation>Exit</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="266"/>
        <source>코러스 증가</source>
        <translation>Chorus</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="267"/>
        <source>전 채널의 코러스 최소값을 설정합니다. 각 채널별 코러스는 여기에 더해집니다.</source>
        <translation>Sets the least chorus of every channel; each channel&apos;s own chorus is added to it.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="268"/>
        <source>동시발음수</source>
        <translation>Polyphony</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="269"/>
        <source>고급 설정</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="269"/>
        <source>리버브, 코러스의 세부 설정을  합니다.</source>
        <translation>Shows the detailed reverb and chorus settings.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="270"/>
        <source>자동 리셋</source>
        <translation>Auto reset</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="270"/>
        <source>일정시간 미디신호를 받지 않으면 자동으로 리셋 합니다. </source>
        <translation>Resets automatically when no MIDI arrives for a while.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="271"/>
        <source>감추기</source>
        <translation>Hide</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="271"/>
        <source>트레이로 감춥니다.</source>
        <translation>Hides the window in the tray.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="272"/>
        <source>로딩된 샘플</source>
        <translation>Loaded</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="275"/>
        <source>환경설정</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location filename="../src/app/gui/main_window.cpp" line="489"/>
        <source>사운드 폰트 열기</source>
        <translation>Open soundfont</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="23"/>
        <source>가상미디장치가 설치되지 않았습니다.</source>
        <translation>No MIDI input device was found.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="25"/>
        <source>미디장치를 열수 없습니다.<byte value="xd"/>다른곳에서 장치를 사용중인지 확인하십시오.</source>
        <translation>The MIDI device cannot be opened.<byte value="xd"/>Check whether another program is using it.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="26"/>
        <source>JACK 장치 연결에 실패하였습니다. 기본장치에 연결됩니다.</source>
        <translation>Could not connect to JACK. Playing through the default output instead.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="27"/>
        <source>JACK 구동 실패! 기본장치에 연결됩니다.</source>
        <translation>The JACK output failed to start! Playing through the default output instead.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="28"/>
        <source>bassmidi 초기화 에러</source>
        <translation>The synthesizer could not be initialised.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="29"/>
        <source>오디오 출력 장치를 열 수 없습니다. 소리 없이 계속합니다.</source>
        <translation>The audio output device cannot be opened. Continuing without sound.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="30"/>
        <source>변경된 내용을 저장 하시겠습니까?</source>
        <translation>Do you want to save the changes?</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="31"/>
        <source>사운드폰트그룹 파일을 찾을 수 없습니다.
</source>
        <translation>The soundfont group file cannot be found:
</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="32"/>
        <source>사운드폰트 파일을 찾을 수 없습니다.
</source>
        <translation>The soundfont file cannot be found:
</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="33"/>
        <source>사운드폰트를 로딩할 수 없습니다.
</source>
        <translation>The soundfont cannot be loaded:
</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="34"/>
        <source>메모리가 부족하여 사운드폰트를 로딩할 수 없습니다.
</source>
        <translation>There is not enough memory to load the soundfont:
</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="39"/>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="40"/>
        <source>설정 파일이 읽기 전용이므로 설정을 저장하지 않았습니다.
</source>
        <translation>The settings were not saved because the settings file is read-only:
</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="43"/>
        <source>오디오 서버와의 연결이 끊어졌습니다. 서버가 다시 실행되면 자동으로 다시 연결합니다.</source>
        <translation>The connection to the audio server was lost. Tavik reconnects when the server runs again.</translation>
    </message>
    <message>
        <location filename="../src/app/gui/translations.cpp" line="46"/>
        <source>JACK 서버와의 연결이 끊어졌습니다. 서버가 다시 실행되면 자동으로 다시 연결합니다.</source>
        <translation>The connection to the JACK server was lost. Tavik reconnects when the server runs again.</translation>
    </message>
    <message>
        <location filename="../src/app/shutdown.h" line="65"/>
        <source>설정을 저장하지 못했습니다. 다시 시도하거나, 저장하지 않고 종료할 수 있습니다.</source>
        <translation>The settings could not be saved. Try again, or quit without saving.</translation>
    </message>
    <message>
        <location filename="../src/app/shutdown.h" line="66"/>
        <source>다시 시도</source>
        <translation>Try Again</translation>
    </message>
    <message>
        <location filename="../src/app/shutdown.h" line="67"/>
        <source>저장하지 않고 종료</source>
        <translation>Quit Without Saving</translation>
    </message>
    <message>
        <location filename="../src/audio/gui/jack_dialog.cpp" line="23"/>
        <source>JACK 설정</source>
        <translation>JACK settings</translation>
    </message>
    <message>
        <location filename="../src/audio/gui/jack_dialog.cpp" line="27"/>
        <source>JACK 장치 선택:</source>
        <translation>JACK destination:</translation>
    </message>
    <message>
        <location filename="../src/audio/gui/jack_dialog.cpp" line="45"/>
        <source>JACK 제어판</source>
        <translation>JACK control</translation>
    </message>
    <message>
        <location filename="../src/audio/gui/jack_dialog.cpp" line="49"/>
        <source>재설정</source>
        <translation>Reset</translation>
    </message>
    <message>
        <location filename="../src/audio/gui/jack_dialog.cpp" line="51"/>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../src/audio/jack_dialog_model.h" line="25"/>
        <source>JACK 출력을 다음 클라이언트에 연결할 수 없습니다.
</source>
        <translation>The JACK outputs could not be connected to this client:
</translation>
    </message>
    <message>
        <location filename="../src/audio/jack_dialog_model.h" line="27"/>
        <source>JACK 제어판 프로그램(qjackctl)이 설치되어 있지 않습니다.</source>
        <translation>No JACK control application (qjackctl) is installed.</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.cpp" line="11"/>
        <source>드럼채널의 리버브 증가값을 설정합니다. </source>
        <translation>Sets the reverb added to the drum channels.</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.cpp" line="12"/>
        <source>드럼채널의 코러스 증가값을 설정합니다.</source>
        <translation>Sets the chorus added to the drum channels.</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.cpp" line="13"/>
        <source>드럼음색의 고음 대역을 삭제합니다.</source>
        <translation>Cuts the highs of the drums.</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.cpp" line="15"/>
        <source>드럼음색에 공진을 추가합니다. </source>
        <translation>Adds resonance to the drums.</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.h" line="20"/>
        <source>드럼 채널 설정</source>
        <translation>Drum channels</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.h" line="21"/>
        <source>드럼 채널 선택</source>
        <translation>Drum channels</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.h" line="22"/>
        <source>드럼 음색 설정</source>
        <translation>Drum tone</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.h" line="23"/>
        <source>모든 드럼 설정값을 기본값으로 초기화합니다.</source>
        <translation>Resets all drum settings to their defaults.</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.h" line="24"/>
        <source>없는 드럼음은 기본 드럼셋으로 연주</source>
        <translation>Play missing drum notes from the standard kit</translation>
    </message>
    <message>
        <location filename="../src/drum/drum_form.h" line="26"/>
        <source>선택한 드럼셋에 없는 건반은 같은 폰트의 표준 드럼셋(뱅크 128, 프로그램 0)으로 연주합니다.</source>
        <translation>Keys the selected kit lacks play from the standard kit (bank 128, program 0) of the same fonts.</translation>
    </message>
    <message>
        <location filename="../src/drum/gui/drum_dialog.cpp" line="130"/>
        <source>기본값</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <location filename="../src/drum/gui/drum_dialog.cpp" line="133"/>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../src/midi/device_choice.h" line="14"/>
        <source>미디 입력 장치 선택</source>
        <translation>Choose MIDI input</translation>
    </message>
    <message>
        <location filename="../src/midi/device_choice.h" line="17"/>
        <source>장치가 중복 되었습니다. 서로 다른 장치를 선택해 주십시오.</source>
        <translation>The same device is chosen twice. Please choose two different devices.</translation>
    </message>
    <message>
        <location filename="../src/midi/gui/input_dialogs.cpp" line="69"/>
        <source>미디 장치 1 :</source>
        <translation>MIDI port 1 :</translation>
    </message>
    <message>
        <location filename="../src/midi/gui/input_dialogs.cpp" line="70"/>
        <source>미디 장치 2 :</source>
        <translation>MIDI port 2 :</translation>
    </message>
    <message>
        <location filename="../src/settings/config_form.h" line="17"/>
        <source>높음</source>
        <translation>High</translation>
    </message>
    <message>
        <location filename="../src/settings/config_form.h" line="17"/>
        <source>조금 높음</source>
        <translation>Higher</translation>
    </message>
    <message>
        <location filename="../src/settings/config_form.h" line="17"/>
        <source>보통</source>
        <translation>Normal</translation>
    </message>
    <message>
        <location filename="../src/settings/config_form.h" line="18"/>
        <source>조금 낮음</source>
        <translation>Lower</translation>
    </message>
    <message>
        <location filename="../src/settings/config_form.h" line="18"/>
        <source>낮음</source>
        <translation>Low</translation>
    </message>
    <message>
        <location filename="../src/settings/config_form.h" line="19"/>
        <source>실시간</source>
        <translation>On demand</translation>
    </message>
    <message>
        <location filename="../src/settings/config_form.h" line="19"/>
        <source>사용악기</source>
        <translation>Used</translation>
    </message>
    <message>
        <location filename="../src/settings/config_form.h" line="20"/>
        <source>전체악기</source>
        <translation>All</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="54"/>
        <source>변경된 내용을 적용하려면 프로그램을 다시 시작해야 합니다.</source>
        <translation>Changes take effect when the program is restarted.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="68"/>
        <source>JACK 사용</source>
        <translation>Use JACK</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="68"/>
        <source>JACK으로 출력하므로써 더 짧은 레이턴시를 얻어냅니다.</source>
        <translation>Plays through JACK for a shorter latency.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="69"/>
        <source>2 포트 사용</source>
        <translation>Two ports</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="69"/>
        <source>두개의 미디 입력 장치에서 신호를 받습니다.</source>
        <translation>Takes MIDI from two input devices.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="70"/>
        <source>부동소숫점 샘플 사용</source>
        <translation>Floating-point samples</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="71"/>
        <source>부동소숫점을 사용해 음원을 더 부드럽게 합성합니다.</source>
        <translation>Mixes in floating point for a smoother sound.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="72"/>
        <source>Sinc 인터폴레이션 사용</source>
        <translation>Sinc interpolation</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="73"/>
        <source>음원합성시 Sinc 인터폴레이션을 적용하여 부드럽게 합니다.</source>
        <translation>Smooths the sound with sinc interpolation.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="74"/>
        <source>샘플레이트</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="74"/>
        <source>음원합성과 출력시 샘플레이트 입니다.</source>
        <translation>The sample rate of synthesis and output.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="75"/>
        <source>한번에 동시에 출력되는 음의 수</source>
        <translation>How many voices can sound at once</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="76"/>
        <source>레이턴시</source>
        <translation>Latency</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="76"/>
        <source>JACK을 사용하지 않을때 레이턴시 입니다. </source>
        <translation>The latency when JACK is not used.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="77"/>
        <source>우선순위</source>
        <translation>Priority</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="77"/>
        <source>프로세스 우선순위 설정</source>
        <translation>The process priority</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="78"/>
        <source>자동리셋 간격</source>
        <translation>Reset after</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="79"/>
        <source>간격동안 미디신호를 받지않으면 자동 리셋합니다.</source>
        <translation>Resets automatically after this long without MIDI.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="80"/>
        <source>리버브 기본값</source>
        <translation>Default reverb</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="81"/>
        <source>채널에 리버브값이 지정되지 않은 경우 초기값입니다.</source>
        <translation>The reverb of a channel that sets none.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="82"/>
        <source>드럼맵2 채널</source>
        <translation>Drum map 2</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="83"/>
        <source>드럼맵2로 초기화할 채널입니다. 나머지는 모두 드럼맵1이 됩니다.</source>
        <translation>The channel that starts with drum map 2; the others use drum map 1.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="84"/>
        <source>샘플 로딩방식</source>
        <translation>Sample loading</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="85"/>
        <source>PC 사양에 따라 적당한 로딩방식을 선택하십시오.</source>
        <translation>Choose the loading that suits your computer.</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="97"/>
        <source>초</source>
        <translation>s</translation>
    </message>
    <message>
        <location filename="../src/settings/gui/config_dialog.cpp" line="104"/>
        <source>재실행</source>
        <translation>Restart</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/loading_window.cpp" line="45"/>
        <source>중지</source>
        <translation>Stop</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/loading_window.h" line="27"/>
        <source>악기를 읽는 중입니다. 잠시만 기다려 주십시오.</source>
        <translation>Loading the instruments. Please wait.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="296"/>
        <source>사운드폰트</source>
        <translation>Soundfont</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="338"/>
        <source>사운드폰트 그룹</source>
        <translation>Soundfont group</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="339"/>
        <source>악기 설정</source>
        <translation>Instruments</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="363"/>
        <source>싱글연주</source>
        <translation>Solo</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="366"/>
        <source>하나의 악기만 연주합니다. 악기목록에서 &apos;S&apos; 항목을 클릭해 연주할 악기를 선택하세요.</source>
        <translation>Plays one instrument only. Click the &apos;S&apos; column of the instrument list to choose it.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="371"/>
        <source>조합된 전체 악기수 입니다.</source>
        <translation>The number of instruments in the group.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="375"/>
        <source>악기수 : 0</source>
        <translation>Instruments: 0</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="384"/>
        <source>악기목록 추출</source>
        <translation>Export list</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="384"/>
        <source>악기목록을 다른파일로 추출합니다.</source>
        <translation>Exports the instrument list to another file.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="385"/>
        <source>새그룹 작성</source>
        <translation>New group</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="386"/>
        <source>사운드폰트를 묶을 그룹 파일을 만들거나 기존 그룹을 로딩합니다.</source>
        <translation>Creates a group file of soundfonts or opens an existing group.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="387"/>
        <source>저장후 닫기</source>
        <translation>Save, close</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="406"/>
        <source>NWC itree 파일로 저장</source>
        <translation>Save as NWC itree file</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="407"/>
        <source>NWC itree 파일로 저장 (GM 악기명 유지)</source>
        <translation>Save as NWC itree file (GM names kept)</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="409"/>
        <source>Cakewalk ins 파일로 저장</source>
        <translation>Save as Cakewalk ins file</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="411"/>
        <source>NRPN 목록 저장</source>
        <translation>Save NRPN list</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="473"/>
        <source>추가</source>
        <translation>Add</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="473"/>
        <source>그룹에 사운드폰트를 추가합니다.</source>
        <translation>Adds a soundfont to the group.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="474"/>
        <source>삭제</source>
        <translation>Remove</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="474"/>
        <source>그룹에서 선택한 사운드폰트를 제거합니다.</source>
        <translation>Removes the selected soundfont from the group.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="475"/>
        <source>위로</source>
        <translation>Up</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="475"/>
        <source>선택한 폰트를 한단계 위로 올립니다.</source>
        <translation>Moves the selected font up one place.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="476"/>
        <source>아래</source>
        <translation>Down</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="476"/>
        <source>선택한 폰트를 한단계 아래로 내립니다.</source>
        <translation>Moves the selected font down one place.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="481"/>
        <source>폰트볼륨</source>
        <translation>Font volume</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="483"/>
        <source>선택한 폰트의 볼륨을 조정합니다.</source>
        <translation>Sets the volume of the selected font.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="515"/>
        <source>전체 보기</source>
        <translation>All</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="517"/>
        <source>전체 악기 목록을 표시합니다.</source>
        <translation>Shows every instrument.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="519"/>
        <source>연주된 악기만 보기</source>
        <translation>Played only</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="521"/>
        <source>현재까지 연주된 악기만 간추려 표시합니다.</source>
        <translation>Shows only the instruments played so far.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="522"/>
        <source>목록 초기화</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="524"/>
        <source>연주된 악기목록을 모두 지우고 다시 시작합니다.</source>
        <translation>Clears the list of played instruments and starts again.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="567"/>
        <source>악기 폰트</source>
        <translation>Font</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="569"/>
        <source>악기에 사용할 사운드폰트를 선택합니다.</source>
        <translation>Chooses the soundfont the instrument comes from.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="590"/>
        <source>악기 볼륨</source>
        <translation>Volume</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="590"/>
        <source>악기 볼륨을 조정합니다.</source>
        <translation>Sets the instrument&apos;s volume.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="593"/>
        <source>건반을 누를때 소리가 최고치가 되는 시간</source>
        <translation>How long a note takes to reach full level</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="595"/>
        <source>건반을 누르고 있는 동안 소리가 작아지는 시간</source>
        <translation>How long a held note takes to fade</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="597"/>
        <source>건반에서 뗀 후 소리가 사라지는 시간</source>
        <translation>How long a note takes to die away after release</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="599"/>
        <source>고음을 삭제하여 소리를 둔탁하게 합니다.</source>
        <translation>Cuts the highs for a duller sound.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="600"/>
        <source>공진을 추가합니다.</source>
        <translation>Adds resonance.</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="637"/>
        <source>메모</source>
        <translation>Memo</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="657"/>
        <source>사운드폰트 [%1]</source>
        <translation>Soundfont [%1]</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="687"/>
        <source>악기수 : %1</source>
        <translation>Instruments: %1</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="816"/>
        <source>새그룹명 입력, 또는 기존그룹 열기 </source>
        <translation>Name a new group, or open an existing one</translation>
    </message>
    <message>
        <location filename="../src/soundfont/gui/sfg_window.cpp" line="882"/>
        <source>사운드폰트 추가</source>
        <translation>Add soundfont</translation>
    </message>
    <message>
        <location filename="../src/soundfont/sfg_model.cpp" line="187"/>
        <source>사운드폰트그룹 파일을 만들 수 없습니다.
</source>
        <translation>The soundfont group file cannot be created:
</translation>
    </message>
    <message>
        <location filename="../src/soundfont/sfg_model.h" line="21"/>
        <source>(사용안함)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <location filename="../src/soundfont/sfg_model.h" line="22"/>
        <source>삭제 하시겠습니까?</source>
        <translation>Remove it?</translation>
    </message>
    <message>
        <location filename="../src/soundfont/sfg_model.h" line="24"/>
        <source>사운드폰트 그룹을 만들면 악기설정을 이용하실 수 있습니다.</source>
        <translation>Create a soundfont group to use the instrument settings.</translation>
    </message>
</context>
</TS>
