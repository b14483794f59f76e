#pragma once

#include <QFrame>
#include <QString>

class QLayout;
class ToneLabel;

// The common look of an inspector field: the field background clipped to a
// rounded rectangle of radius 6 with a 1-point field-border outline, its
// content inset 10 points at the sides and 7 above and below (set other
// margins for editors that pad themselves). Colours come from the palette at
// paint time.
class FieldFrame : public QFrame {
    Q_OBJECT
public:
    explicit FieldFrame(QWidget* parent = nullptr);
    // Puts `content` in the frame (replacing what it held); the frame owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setRadius(double radius);
    void setPadding(int horizontal, int vertical);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
    double m_radius;
};

// A field's label line: the label as plain text, 11 points, medium weight,
// secondary tone.
ToneLabel* makeFieldLabel(const QString& label, QWidget* parent = nullptr);
