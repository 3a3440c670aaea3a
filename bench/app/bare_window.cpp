// The floor of the start-up benchmark: a bare GTK program that opens a window of the size the program's
// main window takes on a 1280x800 screen, paints it once (a fill and a line of text, through Cairo and
// Pango) and ends.

#include <gtk/gtk.h>

namespace {

gboolean quitSoon(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer) {
    static bool drawn = false;
    cairo_set_source_rgb(cr, 10 / 255.0, 14 / 255.0, 23 / 255.0);
    cairo_paint(cr);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, "kivo");
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_move_to(cr, 500, 330);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    if (!drawn) g_idle_add(quitSoon, nullptr);
    drawn = true;
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 680);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(area, "draw", G_CALLBACK(draw), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
