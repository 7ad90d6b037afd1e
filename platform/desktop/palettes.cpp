/*
 * Turns a palette name into a choice, builds the light or dark Fusion palette, and applies it with
 * the Fusion style to the whole application. Any choice other than Dark gets the light palette.
 * The dark one is set role by role, with greyed text for disabled widgets.
 */
#include "platform/desktop/palettes.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace korvane {

std::optional<PaletteChoice> PaletteFromName(const QString& name) {
  if (name == "light") return PaletteChoice::Light;
  if (name == "dark") return PaletteChoice::Dark;
  return std::nullopt;
}

QPalette FusionPalette(PaletteChoice choice) {
  if (choice != PaletteChoice::Dark) {
    // The style object is only borrowed for its palette and then deleted; if create returns null,
    // a default QPalette is used.
    QStyle* fusion = QStyleFactory::create("Fusion");
    QPalette light = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    return light;
  }
  // The usual dark Fusion colours: light text on dark grounds, a blue highlight.
  QPalette p;
  const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xf0, 0xf0, 0xf0);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
  p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
  p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
  p.setColor(QPalette::Mid, QColor(0x2f, 0x2f, 0x2f));
  p.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
  p.setColor(QPalette::Shadow, Qt::black);
  const QColor disabled(0x80, 0x80, 0x80);
  // Disabled widgets of every kind show their text in the same mid grey.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

void UsePalette(PaletteChoice choice) {
  // Desktop keeps both the style and the palette the platform chose.
  if (choice == PaletteChoice::Desktop) return;
  QApplication::setStyle("Fusion");
  QApplication::setPalette(FusionPalette(choice));
}

}  // namespace korvane
