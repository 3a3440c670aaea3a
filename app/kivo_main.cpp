#include "app/kivo_main.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "app/app.h"
#include "app/data_dir.h"
#include "app/pin/pin_reset.h"
#include "net/conn.h"
#include "platform/known_folders.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/ui_thread.h"
#include "store/store.h"

namespace kivo {

namespace {

// How long a second copy tries to reach the first while that one is still starting.
constexpr int kHandOverMs = 3000;

std::unique_ptr<Store> openStore() {
    try {
        return std::make_unique<Store>(dataDir() + "/kivo.sqlite");
    } catch (const std::exception& e) {
        MessageBoxRequest box;
        box.caption = "Kivo";
        box.text = std::string("Kivo couldn't open its database:\n\n") + e.what();
        box.icon = BoxIcon::error;
        messageBox(box);
        return nullptr;
    }
}

}  // namespace

bool hasSwitch(const std::string& commandLine, const std::string& name) {
    return commandLine.find(name) != std::string::npos;
}

int kivoMain(const std::string& commandLine) {
    const bool reset = hasSwitch(commandLine, "--reset-pin");
    // A reset runs beside a running copy and holds no lock, so that a normal start meanwhile is not
    // handed to it.
    std::unique_ptr<SingleInstance> instance;
    if (!reset) {
        instance = std::make_unique<SingleInstance>(runtimeFolder());
        if (!instance->isFirst()) {
            instance->askFirstToShow(kHandOverMs);
            return 0;
        }
    }
    const bool display = initUi();
    netInit();
    if (!display) {
        std::fprintf(stderr, "Kivo needs a graphical desktop (X11) to run.\n");
        return 1;
    }
    std::unique_ptr<Store> store = openStore();
    if (!store) return 1;
    if (reset) {
        resetPin(*store);
        return 0;
    }

    auto app = std::make_unique<App>(*store);
    if (!app->create(!hasSwitch(commandLine, "--tray"))) return 1;
    instance->listen([&app] { app->showMain(); });
    onEndRequested([&app] { app->endSession(); });
    runUiLoop();
    onEndRequested({});
    instance.reset();
    app.reset();
    store.reset();
    return 0;
}

}  // namespace kivo
