#pragma once

// Small PDF files written by hand, so the tests need neither a GUI
// application (for Qt's fonts) nor binary fixtures. Text uses the standard
// Helvetica font, which the renderer substitutes from the system's fonts.

#include <QByteArray>
#include <QList>
#include <QString>

struct PdfPage {
    QByteArray text;        // a line of real text; empty for none
    bool drawing = false;   // a filled shape (no text layer), as a scan would be
    double width = 300;     // media box in points
    double height = 100;
    int fontSize = 24;
};

inline QByteArray handMadePdf(const QList<PdfPage>& pages, const QByteArray& title = {})
{
    QList<QByteArray> objects; // object n is objects[n - 1]
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    const int firstPage = 4;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + i * 2) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages.size(); ++i) {
        const PdfPage& page = pages[i];
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + ' '
                       + QByteArray::number(page.height) + "] /Contents " + QByteArray::number(firstPage + i * 2 + 1)
                       + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        QByteArray content;
        if (!page.text.isEmpty())
            content += "BT /F1 " + QByteArray::number(page.fontSize) + " Tf 20 " + QByteArray::number(page.height / 2 - 8)
                       + " Td (" + page.text + ") Tj ET\n";
        if (page.drawing)
            content += "0.2 g 30 30 120 30 re f\n";
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    const int infoObject = int(objects.size()) + 1;
    objects.append("<< /Title (" + title + ") /Author (Tests) >>");

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info "
           + QByteArray::number(infoObject) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
