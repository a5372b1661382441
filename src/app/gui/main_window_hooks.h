// What the main window's buttons open. The program fills these in as it creates the other
// windows; the main window works without any of them (an empty hook does nothing).
#pragma once

#include <functional>

namespace tavik {

struct MainWindowHooks {
  std::function<void()> showConfig;           // btSetupClick: the modeless configuration dialog
  std::function<void()> runDeviceDialog;      // btDeviceClick: the modal MIDI device dialog
  std::function<void()> runDrumDialog;        // btDrumClick: the modal drum channel dialog
  std::function<void()> runJackDialog;        // btASIOClick: the modal JACK device dialog
  std::function<void()> showSoundFontEditor;  // btSoundFontClick: show the group editor
  // Shut-down, first step: closes the group editor (which may ask to save a changed group);
  // false when the user chose to save and the save failed.
  std::function<bool()> closeSoundFontEditor;
};

}  // namespace tavik
