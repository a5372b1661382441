// The device dialogs' decisions, without the widgets: the mapping between list positions and
// device numbers, the two-port duplicate rule, and what a confirmed choice does to the ports and
// the synthesizer.
#pragma once

#include <string>
#include <vector>

namespace tavik {

struct Engine;
class InputPorts;

inline constexpr const char* kTextDeviceDialogCaption = "미디 입력 장치 선택";
inline constexpr const char* kTextNotUsed = "사용안함";
inline constexpr const char* kTextDuplicateDevice =
    "장치가 중복 되었습니다. 서로 다른 장치를 선택해 주십시오.";

// One-port list: the position is the device number; a number outside the list selects nothing.
int ListRowForDevice(int device, int count);
// Two-port lists start with "사용안함": position = device + 1; a number outside selects nothing.
int ComboRowForDevice(int device, int count);
// Back from a two-port list position: 0 ("사용안함") and nothing selected (-1) give -1.
inline int DeviceForComboRow(int row) { return row > 0 ? row - 1 : -1; }

// The two-port dialog's OK: the same real device on both ports is refused; two "사용안함" are
// accepted.
inline bool IsDuplicateChoice(int row1, int row2) { return row1 > 0 && row1 == row2; }

// The combo box items of the two-port dialog: "사용안함" then the device names.
std::vector<std::string> ComboItems(const std::vector<std::string>& deviceNames);

// btDeviceClick after OK: opens the chosen devices and, when the stream exists, ends every
// sounding note (sound off on channels 0..LastChannel) so nothing hangs after the change.
// Returns the warnings to show, one per port that could not be opened.
std::vector<std::string> ApplyDeviceChoice(InputPorts& ports, Engine& engine, int device1,
                                           int device2);

}  // namespace tavik
