#pragma once

#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <utility>

// The one owner of a GLib, cairo or Pango object: releases it with `Free` on destruction, moves
// but never copies, so no path that returns early can forget an unref.
template <typename T, auto Free>
class Owned {
  public:
    Owned() = default;
    explicit Owned(T* p) noexcept : m_p(p) {}
    Owned(Owned&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // Gives up ownership; the caller releases the object.
    T* release() noexcept { return std::exchange(m_p, nullptr); }
    void reset(T* p = nullptr) noexcept {
        if (m_p) Free(m_p);
        m_p = p;
    }

  private:
    T* m_p = nullptr;
};

namespace gobject_detail {
inline void unref(gpointer p) {
    g_object_unref(p);
}
}  // namespace gobject_detail

// Any GObject (a Pango context or layout, a D-Bus connection, a pixbuf loader, ...).
template <typename T>
using GObjectPtr = Owned<T, gobject_detail::unref>;

using CairoPtr = Owned<cairo_t, cairo_destroy>;
using CairoSurfacePtr = Owned<cairo_surface_t, cairo_surface_destroy>;
using CairoPatternPtr = Owned<cairo_pattern_t, cairo_pattern_destroy>;
using PangoFontDescriptionPtr = Owned<PangoFontDescription, pango_font_description_free>;
using GErrorPtr = Owned<GError, g_error_free>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;
using GCharPtr = Owned<gchar, g_free>;
