/*
 * Word search used to filter and highlight grid rows. The search text becomes a list of uppercase
 * words; coincide accepts a value that holds every word, each in its own occurrence, and tramos
 * returns the spans of a shown text to paint. DelegadoResaltado asks tramos for the text of the
 * search column and paints those spans behind the text it draws itself.
 */
#include "common/BuscaPalabras.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

QString BuscaPalabras::mayusculas(const QString &texto)
{
    // QChar::toUpper maps one character to one, so span positions found on the uppercase copy also
    // hold on the original text.
    QString r = texto;
    for (QChar &c : r)
        c = c.toUpper();
    return r;
}

QStringList BuscaPalabras::separa(const QString &texto)
{
    QStringList r;
    // Only spaces separate words; a tab stays inside a word.
    for (const QString &p : mayusculas(texto).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        r << p;
    return r;
}

void BuscaPalabras::ponTexto(const QString &texto)
{
    m_palabras = separa(texto);
}

bool BuscaPalabras::coincide(const QString &valor) const
{
    if (m_palabras.isEmpty())
        return true;
    QString v = mayusculas(valor);
    for (const QString &p : m_palabras) {
        // Example: words AB and AB against "xabyab": the first AB is found at 1 and masked, the
        // second is then found at 4, so it matches; against "xab" the second search fails.
        const qsizetype i = v.indexOf(p);
        if (i < 0)
            return false;
        // La aparición usada se tapa (no se quita: no debe unir lo que estaba separado)
        for (qsizetype k = i; k < i + p.size(); ++k)
            v[k] = QChar(0);
    }
    return true;
}

QList<BuscaPalabras::Tramo> BuscaPalabras::tramos(const QString &texto) const
{
    QList<Tramo> r;
    if (m_palabras.isEmpty())
        return r;
    const QString v = mayusculas(texto);
    std::vector<bool> pintado(size_t(v.size()), false);
    auto libre = [&](qsizetype i, qsizetype n) {
        for (qsizetype k = i; k < i + n; ++k)
            if (pintado[size_t(k)])
                return false;
        return true;
    };
    for (const QString &p : m_palabras) {
        qsizetype i = v.indexOf(p);
        // If the occurrence overlaps a painted span the search goes on from the next position;
        // e.g. words AB and B on "ABB": AB paints 0..1, B is first found at 1, then at 2, giving
        // the span {2,1}.
        for (int intento = 0; i >= 0 && !libre(i, p.size()) && intento < 10; ++intento)
            i = v.indexOf(p, i + 1);
        // A word with no free occurrence within the attempts gets no span, but the remaining words
        // are still processed; spans follow the order of the words, not their position in the
        // text.
        if (i < 0 || !libre(i, p.size()))
            continue;
        for (qsizetype k = i; k < i + p.size(); ++k)
            pintado[size_t(k)] = true;
        r.append({int(i), int(p.size())});
    }
    return r;
}

// ---------------------------------------------------------------- DelegadoResaltado

DelegadoResaltado::DelegadoResaltado(const BuscaPalabras *busqueda, QObject *padre)
    : QStyledItemDelegate(padre), m_busqueda(busqueda)
{
}

QString DelegadoResaltado::textoMostrado(const QModelIndex &indice) const
{
    const QString t = indice.data(Qt::DisplayRole).toString();
    if (m_mayusculasDesde >= 0 && indice.column() >= m_mayusculasDesde)
        return BuscaPalabras::mayusculas(t);
    return t;
}

void DelegadoResaltado::paint(QPainter *pintor, const QStyleOptionViewItem &opcion, const QModelIndex &indice) const
{
    QStyleOptionViewItem o = opcion;
    initStyleOption(&o, indice);
    // Checkable cells are painted entirely by the base delegate, so they never get highlights.
    if (o.features & QStyleOptionViewItem::HasCheckIndicator) {
        // La casilla la dibuja el estilo
        QStyledItemDelegate::paint(pintor, opcion, indice);
        return;
    }
    const QString texto = textoMostrado(indice);
    // Clearing the text keeps the style from drawing it, so the hand-drawn text below is the only
    // copy and lines up with the highlights.
    o.text.clear();
    const QWidget *w = o.widget;
    QStyle *estilo = w ? w->style() : QApplication::style();
    estilo->drawControl(QStyle::CE_ItemViewItem, &o, pintor, w); // fondo y selección

    const QRect area = o.rect.adjusted(2, 3, -2, 0);
    pintor->save();
    pintor->setClipRect(o.rect);
    pintor->setFont(o.font);
    const QFontMetrics fm(o.font);
    const int alineacion = int(Qt::AlignLeft | Qt::AlignTop) | Qt::TextSingleLine;
    QList<BuscaPalabras::Tramo> tramos;
    if (m_busqueda && indice.column() == m_columna)
        tramos = m_busqueda->tramos(texto);
    for (const BuscaPalabras::Tramo &t : tramos) {
        // Each span's x comes from the pixel width of the text before it, measured with the same
        // font used to draw.
        const int x = area.left() + fm.horizontalAdvance(texto.left(t.inicio));
        pintor->fillRect(QRect(x, area.top(), fm.horizontalAdvance(texto.mid(t.inicio, t.largo)), fm.height()),
                         ColorResaltado());
    }
    const bool seleccionada = o.state & QStyle::State_Selected;
    pintor->setPen(o.palette.color(QPalette::Normal, seleccionada ? QPalette::HighlightedText : QPalette::Text));
    // The full text is drawn first; the second pass below redraws only the found words on top of
    // their highlight.
    pintor->drawText(area, alineacion, texto);
    // Las palabras resaltadas llevan el color del texto de la ventana (también en la fila elegida)
    pintor->setPen(o.palette.color(QPalette::Normal, QPalette::WindowText));
    for (const BuscaPalabras::Tramo &t : tramos) {
        const int x = area.left() + fm.horizontalAdvance(texto.left(t.inicio));
        pintor->drawText(QRect(x, area.top(), area.right() - x + 1, area.height()), alineacion,
                         texto.mid(t.inicio, t.largo));
    }
    pintor->restore();
}
