/* Draws Kivo's logo picture (347 by 256, transparent) into resources/logo.png, and the same centred on a
 * square of 256 by 256 into resources/kivo.png, the program's icon for the desktop's menus:
 *   cc resources/make_logo.c $(pkg-config --cflags --libs cairo) -lm -o /tmp/make_logo &&
 *   /tmp/make_logo resources/logo.png resources/kivo.png
 * An envelope in the accent gradient, its flap a white chevron, speed lines behind it and a new-mail dot. */
#include <cairo.h>
#include <math.h>

static void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

static void draw(cairo_t* cr) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    /* Speed lines. */
    const double lines[3][3] = {{100, 18, 0.55}, {133, 6, 0.85}, {166, 26, 0.4}};
    for (int i = 0; i < 3; ++i) {
        cairo_set_source_rgba(cr, 0x22 / 255.0, 0xd3 / 255.0, 0xee / 255.0, lines[i][2]);
        cairo_set_line_width(cr, 12);
        cairo_move_to(cr, lines[i][1], lines[i][0]);
        cairo_line_to(cr, 52, lines[i][0]);
        cairo_stroke(cr);
    }

    /* Shadow, then the envelope body in the accent gradient. */
    rounded(cr, 76, 70, 226, 150, 28);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(70, 58, 296, 212);
    cairo_pattern_add_color_stop_rgb(g, 0, 0x22 / 255.0, 0xd3 / 255.0, 0xee / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x63 / 255.0, 0x66 / 255.0, 0xf1 / 255.0);
    rounded(cr, 70, 60, 226, 150, 28);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);

    /* The flap: a white chevron. */
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 15);
    cairo_move_to(cr, 96, 92);
    cairo_line_to(cr, 183, 152);
    cairo_line_to(cr, 270, 92);
    cairo_stroke(cr);

    /* New-mail dot with a white ring. */
    cairo_arc(cr, 298, 58, 32, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_arc(cr, 298, 58, 24, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1, 0x3b / 255.0, 0x2b / 255.0);
    cairo_fill(cr);
}

/* The logo scaled by `scale` and moved down by `down`, on a picture of width by height. */
static int write(const char* path, int width, int height, double scale, double down) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, 0, down);
    cairo_scale(cr, scale, scale);
    draw(cr);
    cairo_destroy(cr);
    int ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

int main(int argc, char** argv) {
    int ok = write(argc > 1 ? argv[1] : "logo.png", 347, 256, 1, 0);
    if (argc > 2) ok = ok && write(argv[2], 256, 256, 256.0 / 347, (256 - 256 * 256.0 / 347) / 2);
    return ok ? 0 : 1;
}
