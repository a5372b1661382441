#include "soundfont/gui/loading_window.h"

#include "soundfont/loading.h"

namespace tavik {

TfrLoading::TfrLoading(QWidget* owner) : QDialog(owner) { setObjectName("TfrLoading"); }

void TfrLoading::Run(QWidget*, SoundFonts& fonts, int) { LoadAllPresets(fonts, nullptr); }

}  // namespace tavik
