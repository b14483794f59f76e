#include "store/viewers/logviewerstore.h"

#include "model/jsonwriter.h"

#include <cmath>

namespace {

// Each piece of the rendering with its colour; blanks and line feeds carry none.
class Renderer {
public:
    QList<StyledRun> runs;

    void value(const PayloadValue& value, int level)
    {
        switch (value.type()) {
        case PayloadValue::Type::String:
            piece(QLatin1Char('"') + escaped(value.text()) + QLatin1Char('"'), LogViewerStore::Colors::string());
            break;
        case PayloadValue::Type::File:
            piece(QLatin1Char('"') + value.text() + QLatin1Char('"'), LogViewerStore::Colors::string());
            break;
        case PayloadValue::Type::BlobRef:
            piece(QLatin1Char('"') + value.previewText() + QLatin1Char('"'), LogViewerStore::Colors::string());
            break;
        case PayloadValue::Type::Number:
            piece(numberText(value.numberData()), LogViewerStore::Colors::number());
            break;
        case PayloadValue::Type::Boolean:
            piece(value.booleanData() ? QStringLiteral("true") : QStringLiteral("false"), LogViewerStore::Colors::boolean());
            break;
        case PayloadValue::Type::Null:
            piece(QStringLiteral("null"), LogViewerStore::Colors::null());
            break;
        case PayloadValue::Type::Json: {
            const PayloadMap& map = value.jsonData();
            if (map.isEmpty()) {
                piece(QStringLiteral("{}"), LogViewerStore::Colors::punctuation());
                break;
            }
            piece(QStringLiteral("{"), LogViewerStore::Colors::punctuation());
            plain(QStringLiteral("\n"));
            qsizetype left = map.size();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                plain(QString(2 * (level + 1), u' '));
                piece(QLatin1Char('"') + it.key() + QLatin1Char('"'), LogViewerStore::Colors::key());
                piece(QStringLiteral(": "), LogViewerStore::Colors::punctuation());
                this->value(it.value(), level + 1);
                if (--left > 0)
                    piece(QStringLiteral(","), LogViewerStore::Colors::punctuation());
                plain(QStringLiteral("\n"));
            }
            plain(QString(2 * level, u' '));
            piece(QStringLiteral("}"), LogViewerStore::Colors::punctuation());
            break;
        }
        case PayloadValue::Type::Array: {
            const PayloadList& list = value.arrayData();
            if (list.isEmpty()) {
                piece(QStringLiteral("[]"), LogViewerStore::Colors::punctuation());
                break;
            }
            piece(QStringLiteral("["), LogViewerStore::Colors::punctuation());
            plain(QStringLiteral("\n"));
            for (qsizetype i = 0; i < list.size(); ++i) {
                plain(QString(2 * (level + 1), u' '));
                this->value(list[i], level + 1);
                if (i + 1 < list.size())
                    piece(QStringLiteral(","), LogViewerStore::Colors::punctuation());
                plain(QStringLiteral("\n"));
            }
            plain(QString(2 * level, u' '));
            piece(QStringLiteral("]"), LogViewerStore::Colors::punctuation());
            break;
        }
        }
    }

private:
    static QString escaped(QString text)
    {
        text.replace(u'\\', QStringLiteral("\\\\"));
        text.replace(u'"', QStringLiteral("\\\""));
        text.replace(u'\n', QStringLiteral("\\n"));
        text.replace(u'\t', QStringLiteral("\\t"));
        return text;
    }

    // Whole numbers without a fraction (2.0 shows as 2), others shortest.
    static QString numberText(double number)
    {
        if (std::isnan(number))
            return QStringLiteral("nan");
        if (std::isinf(number))
            return number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        return QString::fromLatin1(jsonNumberText(number));
    }

    void piece(const QString& text, const QColor& color) { runs.append({ text, color }); }
    void plain(const QString& text) { runs.append({ text, std::nullopt }); }
};

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

} // namespace

QColor LogViewerStore::Colors::key() { return rgb(0.65, 0.70, 0.80); }
QColor LogViewerStore::Colors::string() { return rgb(0.60, 0.76, 0.47); }
QColor LogViewerStore::Colors::number() { return rgb(0.38, 0.69, 0.94); }
QColor LogViewerStore::Colors::boolean() { return rgb(0.90, 0.75, 0.35); }
QColor LogViewerStore::Colors::null() { return rgb(0.45, 0.45, 0.45); }
QColor LogViewerStore::Colors::punctuation() { return rgb(0.50, 0.50, 0.55); }
QColor LogViewerStore::Colors::waiting() { return rgb(0.35, 0.35, 0.35); }

LogViewerStore& LogViewerStore::shared()
{
    static LogViewerStore* store = new LogViewerStore;
    return *store;
}

void LogViewerStore::setPayload(const QUuid& nodeID, const PayloadValue& value)
{
    m_payloads.insert(nodeID, value);
    emit payloadChanged(nodeID);
}

void LogViewerStore::removePayload(const QUuid& nodeID)
{
    if (m_payloads.remove(nodeID))
        emit payloadChanged(nodeID);
}

std::optional<QString> LogViewerStore::text(const QUuid& nodeID) const
{
    const auto found = m_payloads.constFind(nodeID);
    if (found == m_payloads.constEnd())
        return std::nullopt;
    Renderer renderer;
    renderer.value(*found, 0);
    QString text;
    for (const StyledRun& run : renderer.runs)
        text += run.text;
    return text;
}

StyledText LogViewerStore::cardText(const QUuid& nodeID, double fontSize) const
{
    StyledText styled;
    styled.fontSize = fontSize;
    styled.lineHeight = int(std::ceil(fontSize * 1.45));
    const auto found = m_payloads.constFind(nodeID);
    if (found == m_payloads.constEnd()) {
        styled.runs.append({ QStringLiteral("  Waiting for data..."), Colors::waiting() });
        return styled;
    }
    Renderer renderer;
    renderer.value(*found, 0);
    styled.runs = renderer.runs;
    return styled;
}
