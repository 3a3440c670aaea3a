#pragma once
// The main window as a benchmark times it: unlocked, on a headless window painting into a picture of
// `width` by `height` DIPs at `scale`, after its start has had a moment to run.

#include <memory>

#include "app/app.h"
#include "platform/ui_thread.h"
#include "platform/window.h"
#include "store/store.h"

namespace kivo::bench {

inline std::unique_ptr<App> headlessApp(Store& store, int width, int height, int scale) {
    auto app = std::make_unique<App>(store);
    createHeadlessWindow(app.get(), width * scale, height * scale, 96 * scale);
    app->canvas.useImage(width * scale, height * scale, 96.0f * scale);
    app->afterUnlock();
    pumpUi(50);
    return app;
}

}  // namespace kivo::bench
