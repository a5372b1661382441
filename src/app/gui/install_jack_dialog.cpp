#include "app/gui/install_jack_dialog.h"

#include "app/gui/main_window_hooks.h"
#include "app/session.h"
#include "audio/gui/jack_dialog.h"
#include "settings/kvs.h"

namespace tavik {

void InstallJackDialog(MainWindowHooks& hooks, Session& session, QWidget* mainWindow) {
  hooks.runJackDialog = [&session, mainWindow] {
    // Made on each opening: the stream and the rate are those of the running output.
    TfrAsio dialog(mainWindow, session.audio(), session.state().Settings->KVS, session.synth(),
                   session.engine().SynthStream, session.rate());
    dialog.exec();
  };
}

}  // namespace tavik
