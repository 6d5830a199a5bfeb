/*
 * Collects the warnings a report form produces and shows them in a collapsible panel.
 * AvisosDeForma loads the form with Informe and can feed it a capped view of the data through
 * PrimerasFilas. It then renders the first page, because that is what produces the warnings, and
 * returns them without duplicates; any exception becomes a single warning. PanelAvisosForma shows
 * the count on a checkable button and, when checked, the list below it. It emits cambiaAlto
 * whenever its height may change, so the container can ask altoOcupado.
 */
#include "labels/AvisosForma.h"

#include "common/Error.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"

#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Las primeras filas de otro conjunto de datos
class PrimerasFilas : public FuenteDatos
{
public:
    // A negative count is clamped to 0. Example: a base of 500 rows with filas 20 gives numFilas
    // 20.
    PrimerasFilas(const FuenteDatos &base, int filas) : m_base(base), m_filas(std::max(0, filas)) {}
    int numCampos() const override { return m_base.numCampos(); }
    QString nombreCampo(int campo) const override { return m_base.nombreCampo(campo); }
    int numFilas() const override { return std::min(m_base.numFilas(), m_filas); }
    QVariant valor(int fila, int campo) const override { return m_base.valor(fila, campo); }

private:
    const FuenteDatos &m_base;
    int m_filas;
};

const int kAltoLista = 96;

QStringList AvisosDe(const QString &ruta, const FuenteDatos *datos, int filas)
{
    Informe inf;
    // A load failure returns its error text as the only warning.
    if (!inf.carga(ruta))
        return {inf.error()};
    // The capped view stays alive while the report composes, renders and reports warnings, because
    // inf only holds its pointer.
    std::unique_ptr<PrimerasFilas> primeras;
    if (datos) {
        primeras = std::make_unique<PrimerasFilas>(*datos, filas);
        inf.ponDatos(primeras.get());
    }
    // Componer corre el guion; dibujar la primera página (a baja resolución) da los avisos de
    // los códigos de barras y las imágenes
    if (inf.numPaginas() > 0)
        inf.imagenPagina(0, 30);
    QStringList r;
    // Duplicates are dropped and the first-seen order is kept.
    for (const QString &a : inf.avisos())
        if (!r.contains(a))
            r << a;
    return r;
}

} // namespace

QStringList AvisosDeForma(const QString &ruta, const FuenteDatos *datos, int filas)
{
    // Se llama al elegir la forma (desde una señal): nada se escapa, el error queda como aviso
    try {
        return AvisosDe(ruta, datos, filas);
    } catch (const ErrorPrograma &e) {
        // ErrorPrograma is caught first, so its texto() is used rather than a generic what().
        return {QStringLiteral("No se pudo revisar la forma: ") + e.texto()};
    } catch (const std::exception &e) {
        return {QStringLiteral("No se pudo revisar la forma: ") + QString::fromLocal8Bit(e.what())};
    }
}

PanelAvisosForma::PanelAvisosForma(QWidget *padre) : QWidget(padre)
{
    m_boton = new QToolButton;
    m_boton->setCheckable(true);
    m_boton->setAutoRaise(true);
    m_boton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_boton->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    m_boton->setToolTip(QStringLiteral("Lo que la forma tiene y no se imprimirá como en el diseño"));
    m_lista = new QListWidget;
    m_lista->setFixedHeight(kAltoLista);
    m_lista->setWordWrap(true);
    m_lista->setAlternatingRowColors(true);
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    m_lista->hide();
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(m_boton, 0, Qt::AlignLeft);
    l->addWidget(m_lista);
    // Sólo el alto de la línea (y de la lista abierta): no toma el espacio de las demás filas
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_boton, &QToolButton::toggled, this, &PanelAvisosForma::abre);
    // Starting with an empty list hides the whole panel until warnings arrive.
    ponAvisos({});
}

void PanelAvisosForma::ponAvisos(const QStringList &avisos)
{
    m_avisos = avisos;
    m_lista->clear();
    m_lista->addItems(avisos);
    for (int i = 0; i < m_lista->count(); ++i)
        m_lista->item(i)->setToolTip(avisos[i]);
    m_boton->setText(QStringLiteral("Avisos de la forma (%1)").arg(avisos.size()));
    setVisible(!avisos.isEmpty());
    if (avisos.isEmpty())
        m_boton->setChecked(false);
    emit cambiaAlto();
}

bool PanelAvisosForma::abierto() const
{
    return m_boton->isChecked() && !m_avisos.isEmpty();
}

void PanelAvisosForma::abre(bool abrir)
{
    // The list stays hidden while there are no warnings, even if the button is checked.
    m_lista->setVisible(abrir && !m_avisos.isEmpty());
    emit cambiaAlto();
}

int PanelAvisosForma::altoOcupado() const
{
    if (m_avisos.isEmpty())
        return 0;
    // The 6 and 2 are extra spacing beyond the size hints. Example: with a button hint height of
    // 24, the panel takes 30 when closed and 128 when open (30 + 96 + 2).
    return m_boton->sizeHint().height() + 6 + (abierto() ? kAltoLista + 2 : 0);
}
