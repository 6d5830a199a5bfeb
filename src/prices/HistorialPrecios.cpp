/*
 * Shows one article's price history in a read-only dialog with six columns. The constructor builds
 * the table and calls carga. carga turns the result of HistorialArticulo into text rows through
 * TextoHistorial and splits each row on tabs into one cell per field.
 */
#include "prices/HistorialPrecios.h"

#include "app/Sesion.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/fbError.h"
#include "prices/AccionesCambio.h"
#include "prices/AplicaCambio.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

TfHistorialPrecios::TfHistorialPrecios(Sesion &sesion, qint64 articuloId, const QString &nombre, QWidget *padre)
    : QDialog(padre), m_s(sesion), m_articulo(articuloId)
{
    setWindowTitle(QStringLiteral("Historial de precios: ") + nombre);
    auto *lay = new QVBoxLayout(this);
    m_tabla = new QTableWidget(this);
    m_tabla->setColumnCount(6);
    m_tabla->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Folio"), QStringLiteral("Usuario"),
                                        QStringLiteral("Lista"), QStringLiteral("Antes"), QStringLiteral("Después")});
    m_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabla->verticalHeader()->hide();
    lay->addWidget(m_tabla);
    resize(720, 360);
    carga();
}

bool TfHistorialPrecios::carga()
{
    try {
        const QStringList filas = TextoHistorial(HistorialArticulo(m_s.fbDatabase, m_articulo));
        m_tabla->setRowCount(int(filas.size()));
        for (int i = 0; i < filas.size(); ++i) {
            const QStringList c = filas[i].split(QLatin1Char('\t'));
            for (int j = 0; j < c.size(); ++j) {
                auto *item = new QTableWidgetItem(c[j]);
                // Columns 4 and up (Antes, Después) are right-aligned.
                if (j >= 4)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_tabla->setItem(i, j, item);
            }
        }
        m_tabla->resizeColumnsToContents();
        return true;
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("No fue posible leer el historial de precios: ") + e.texto(), TituloAviso(), MsjError);
        return false;
    }
}
