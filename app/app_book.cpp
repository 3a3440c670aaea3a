// The main window's part in the address book window: opening it (at most one, raised when it exists) at a
// contact's address, and what the window asks of the main window.

#include "app/app.h"
#include "windows/book/book_window.h"

namespace kivo {

namespace {

class AppBookHost final : public BookHost {
public:
    explicit AppBookHost(App& owner) : app(owner) {}
    WindowHandle mainWindow() override { return app.hwnd; }
    void openCompose(ComposeInit init) override { app.openCompose(std::move(init)); }

private:
    App& app;
};

}  // namespace

void App::openBook(const std::string& name, const std::string& address) {
    for (ChildWindow& child : windows) {
        if (child.kind != ChildKind::book) continue;
        auto* book = dynamic_cast<BookWindow*>(child.window.get());
        if (!book) continue;
        if (address.empty())
            book->bringToFront();
        else
            book->findOrAdd(name, address);
        return;
    }
    if (!bookHost_) bookHost_ = std::make_unique<AppBookHost>(*this);
    auto window = std::make_unique<BookWindow>(*this, *bookHost_);
    if (!window->open(0)) return;
    BookWindow* book = window.get();
    ChildWindow child;
    child.window = std::move(window);
    child.kind = ChildKind::book;
    adoptWindow(std::move(child));
    if (!address.empty()) book->findOrAdd(name, address);
}

}  // namespace kivo
