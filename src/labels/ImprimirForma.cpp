/*
 * Implements the "Imprimir" dialog for label forms. One tab picks the printer and its per-station
 * settings, and the other lists the .fr3 files in the Formatos folder. Choosing a form refreshes
 * the first-sheet thumbnail, the start-position spin box and the warnings panel. Printer language,
 * resolution and paper offsets are stored in the INI file per printer name. The last chosen
 * printer is shared between dialog instances through a file-level variable, and the last form is
 * kept in the registry per user. Print, preview and calibration all rebuild the report from the
 * form file, apply the start position and offsets, then send either a rendered image job or raw
 * ZPL, checking the print queue before and after.
 */
#include "labels/ImprimirForma.h"

#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/MemTable.h"
#include "db/MemTableModelo.h"
#include "db/Registro.h"
#include "db/fbError.h"
#include "labels/AvisosForma.h"
#include "platform/ColaImpresion.h"
#include "platform/ArchivoIni.h"
#include "platform/Impresoras.h"
#include "report/ArchivoForma.h"
#include "report/Disenador.h"
#include "report/ImpresionInforme.h"
#include "report/Informe.h"
#include "report/SalidaZpl.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kSinForma = QStringLiteral(" < Seleccione una forma >");
// Holds the printer chosen last in this process, so a new dialog opens on it; it is filled lazily
// from the system default.
QString g_impresoraActual;
// When set through PonAbridorDisenador, it replaces DisenaForma for the "Diseño" button.
AbridorDisenador g_abridor;

// Shows a wait cursor for the lifetime of a scope; nested scopes stack with Qt's override cursor.
struct CursorEspera
{
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};
} // namespace

MiniaturaHoja::MiniaturaHoja(QWidget *padre) : QWidget(padre)
{
    setFixedSize(72, 92);
    setToolTip(QStringLiteral("Primera hoja: en gris las etiquetas ya usadas. Un clic elige dónde empezar."));
}

void MiniaturaHoja::ponHoja(QSizeF papel, QList<QRectF> etiquetas)
{
    m_papel = papel;
    m_etiquetas = std::move(etiquetas);
    update();
}

void MiniaturaHoja::ponInicio(int posicion)
{
    // Positions below 1 are raised to 1; the spin box range keeps the upper end within the sheet.
    m_inicio = std::max(1, posicion);
    update();
}

double MiniaturaHoja::escala() const
{
    if (m_papel.width() <= 0 || m_papel.height() <= 0)
        return 0;
    // Fits the paper into the widget with a 2-pixel margin on each side. For example, a 72×92
    // widget and 210×297 mm paper give min(68/210, 88/297) ≈ 0.296 pixels per millimetre. Zero
    // means there is nothing to draw.
    return std::min((width() - 4) / m_papel.width(), (height() - 4) / m_papel.height());
}

// Positions are 1-based, in first-sheet order. The label rectangle is scaled and offset so the
// paper is centred; an out-of-range position gives an empty rectangle.
QRectF MiniaturaHoja::rectanguloDe(int posicion) const
{
    const double e = escala();
    if (posicion < 1 || posicion > m_etiquetas.size() || e <= 0)
        return {};
    const QPointF origen((width() - m_papel.width() * e) / 2, (height() - m_papel.height() * e) / 2);
    const QRectF &r = m_etiquetas[posicion - 1];
    return QRectF(origen + r.topLeft() * e, r.size() * e);
}

// Returns the first label whose scaled rectangle holds the point, or 0 when the click falls
// outside every label.
int MiniaturaHoja::posicionEn(QPointF punto) const
{
    for (int i = 1; i <= m_etiquetas.size(); ++i)
        if (rectanguloDe(i).contains(punto))
            return i;
    return 0;
}

void MiniaturaHoja::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double e = escala();
    if (e <= 0)
        return;
    const QSizeF tam = m_papel * e;
    p.setPen(QColor(120, 120, 120));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(QPointF((width() - tam.width()) / 2, (height() - tam.height()) / 2), tam));
    for (int i = 1; i <= m_etiquetas.size(); ++i) {
        // Labels before the start position are grey, the start label uses the highlight colour,
        // and the rest are white.
        if (i < m_inicio)
            p.setBrush(QColor(170, 170, 170)); // ya usada
        else if (i == m_inicio)
            p.setBrush(palette().color(QPalette::Highlight));
        else
            p.setBrush(Qt::white);
        p.drawRect(rectanguloDe(i));
    }
}

void MiniaturaHoja::mousePressEvent(QMouseEvent *e)
{
    // Only clicks on a label emit; the spin box connected in the constructor turns the emitted
    // number into the start position.
    if (const int n = posicionEn(e->position()); n > 0)
        emit elegida(n);
}

namespace {
QString SeccionImpresora(const QString &impresora) { return QStringLiteral("Impresora ") + impresora; }
} // namespace

// Missing keys read as empty text, which converts to 0 mm, so a printer with no saved offsets
// prints unshifted.
DesplazamientoImpresora LeeDesplazamiento(const QString &impresora)
{
    const ArchivoIni ini(RutaIni());
    DesplazamientoImpresora d;
    d.x = ini.leeTexto(SeccionImpresora(impresora), QStringLiteral("DesplazamientoX")).toDouble();
    d.y = ini.leeTexto(SeccionImpresora(impresora), QStringLiteral("DesplazamientoY")).toDouble();
    return d;
}

// Both offsets are written with two decimals. The result is false as soon as the first write
// fails, and the second is not tried then.
bool GuardaDesplazamiento(const QString &impresora, const DesplazamientoImpresora &d)
{
    ArchivoIni ini(RutaIni());
    return ini.escribeTexto(SeccionImpresora(impresora), QStringLiteral("DesplazamientoX"), QString::number(d.x, 'f', 2)) &&
           ini.escribeTexto(SeccionImpresora(impresora), QStringLiteral("DesplazamientoY"), QString::number(d.y, 'f', 2));
}

QString ImpresoraActual()
{
    if (g_impresoraActual.isEmpty())
        g_impresoraActual = ImpresoraPredeterminada();
    return g_impresoraActual;
}

void PonAbridorDisenador(AbridorDisenador abridor)
{
    g_abridor = std::move(abridor);
}

// Builds both tabs and the button row, then wires the signals. Printers and forms are loaded on
// first show, not here.
TfImprimirForma::TfImprimirForma(Sesion *sesion, QWidget *padre)
    : QDialog(padre), m_sesion(sesion), m_informe(std::make_unique<Informe>())
{
    setWindowTitle(QStringLiteral("Imprimir"));
    m_carpetaFmt = QCoreApplication::applicationDirPath() + QStringLiteral("/Formatos/");

    m_paginas = new QTabWidget(this);

    // Página "Impresora"
    auto *pImpresora = new QWidget;
    m_cbImpresora = new QComboBox;
    m_cbImpresora->setEditable(false);
    m_bPropiedades = new QPushButton(QStringLiteral("&Propiedades"));
    m_lEstado = new QLabel;
    m_lTipo = new QLabel;
    m_lUbicacion = new QLabel;
    m_lComentario = new QLabel;
    // Los datos de la impresora no crecen a lo alto: quedan junto a su título
    for (QLabel *l : {m_lEstado, m_lTipo, m_lUbicacion, m_lComentario})
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_eForma = new QLineEdit;
    m_eForma->setReadOnly(true);
    m_nota = new QPlainTextEdit;
    m_nota->setFixedHeight(70);
    m_bLimpiar = new QPushButton(QStringLiteral("Limpiar"));

    auto *filaImpresora = new QHBoxLayout;
    filaImpresora->addWidget(m_cbImpresora, 1);
    filaImpresora->addWidget(m_bPropiedades);
    auto *lNombre = new QLabel(QStringLiteral("&Nombre:"));
    lNombre->setBuddy(m_cbImpresora);
    auto *form = new QFormLayout(pImpresora);
    form->addRow(lNombre, filaImpresora);
    form->addRow(QStringLiteral("Estado:"), m_lEstado);
    form->addRow(QStringLiteral("Tipo:"), m_lTipo);
    form->addRow(QStringLiteral("Ubicación:"), m_lUbicacion);
    form->addRow(QStringLiteral("Comentario:"), m_lComentario);
    // Lenguaje de la impresora (ajuste de esta estación para cada impresora)
    m_cbLenguaje = new QComboBox;
    m_cbLenguaje->addItems({QStringLiteral("Imagen"), QStringLiteral("ZPL")});
    m_cbResolucion = new QComboBox;
    m_cbResolucion->addItems({QStringLiteral("203 ppp"), QStringLiteral("300 ppp")});
    auto *filaLenguaje = new QHBoxLayout;
    filaLenguaje->addWidget(m_cbLenguaje);
    filaLenguaje->addWidget(new QLabel(QStringLiteral("Resolución:")));
    filaLenguaje->addWidget(m_cbResolucion);
    filaLenguaje->addStretch();
    form->addRow(QStringLiteral("Lenguaje:"), filaLenguaje);
    form->addRow(QStringLiteral("Forma:"), m_eForma);
    // Lo que el motor omite de la forma elegida, antes de imprimir
    m_avisos = new PanelAvisosForma;
    form->addRow(QString(), m_avisos);
    // The warnings row is hidden while there are no warnings, and the dialog height is recomputed
    // whenever the panel changes height.
    connect(m_avisos, &PanelAvisosForma::cambiaAlto, this, [this, form] {
        form->setRowVisible(m_avisos, !m_avisos->avisos().isEmpty());
        ajustaAlto();
    });
    auto *filaNota = new QHBoxLayout;
    filaNota->addWidget(m_nota, 1);
    filaNota->addWidget(m_bLimpiar, 0, Qt::AlignTop);
    form->addRow(QStringLiteral("Nota general:"), filaNota);

    // Hoja usada en parte: primera etiqueta libre, con el dibujo de la hoja
    m_sInicio = new QSpinBox;
    // The range stays 1..1 until cargaHoja knows how many labels fit on the first sheet.
    m_sInicio->setRange(1, 1);
    m_sInicio->setMinimumWidth(70);
    m_hoja = new MiniaturaHoja;
    auto *filaInicio = new QHBoxLayout;
    filaInicio->addWidget(m_sInicio, 0, Qt::AlignTop);
    filaInicio->addWidget(m_hoja);
    filaInicio->addStretch();
    auto *lInicio = new QLabel(QStringLiteral("&Empezar en la etiqueta:"));
    lInicio->setBuddy(m_sInicio);
    form->addRow(lInicio, filaInicio);
    // Desplazamiento de lo impreso en esta impresora
    m_sDesplX = new QDoubleSpinBox;
    m_sDesplY = new QDoubleSpinBox;
    for (QDoubleSpinBox *sp : {m_sDesplX, m_sDesplY}) {
        sp->setRange(-50, 50);
        sp->setDecimals(2);
        sp->setSingleStep(0.5);
        sp->setSuffix(QStringLiteral(" mm"));
        sp->setMinimumWidth(90);
    }
    m_bCalibracion = new QPushButton(QStringLiteral("Hoja de &calibración"));
    auto *filaDespl = new QHBoxLayout;
    filaDespl->addWidget(new QLabel(QStringLiteral("Horizontal:")));
    filaDespl->addWidget(m_sDesplX);
    filaDespl->addWidget(new QLabel(QStringLiteral("Vertical:")));
    filaDespl->addWidget(m_sDesplY);
    filaDespl->addStretch();
    form->addRow(QStringLiteral("Desplazamiento:"), filaDespl);
    auto *filaCalibracion = new QHBoxLayout;
    filaCalibracion->addWidget(m_bCalibracion);
    filaCalibracion->addStretch();
    form->addRow(QString(), filaCalibracion);
    m_paginas->addTab(pImpresora, QStringLiteral("Impresora"));

    // Página "Forma"
    auto *pForma = new QWidget;
    m_mForma = std::make_unique<MemTable>(QStringLiteral("mForma"));
    m_mForma->agregaCampo(QStringLiteral("Nombre"), TipoCampo::Texto, 100);
    m_mForma->abre();
    m_modeloFormas = new MemTableModelo(m_mForma.get(), this);
    m_modeloFormas->ponColumnas({{QStringLiteral("Nombre"), QStringLiteral("Nombre"), false, {}}});
    m_gFormas = new QTableView;
    m_gFormas->setModel(m_modeloFormas);
    m_gFormas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gFormas->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gFormas->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gFormas->horizontalHeader()->setStretchLastSection(true);
    m_gFormas->verticalHeader()->hide();
    m_modeloFormas->enlazaSeleccion(m_gFormas->selectionModel());
    auto *layForma = new QVBoxLayout(pForma);
    layForma->addWidget(new QLabel(QStringLiteral("Seleccione la forma en la que desea imprimir:")));
    layForma->addWidget(m_gFormas);
    m_paginas->addTab(pForma, QStringLiteral("Forma"));

    m_bDiseno = new QPushButton(QStringLiteral("Diseño"));
    m_bImprimir = new QPushButton(QStringLiteral("Imprimir"));
    m_bVistaPrevia = new QPushButton(QStringLiteral("Vista previa"));
    m_bCancelar = new QPushButton(QStringLiteral("Cancelar"));
    m_bImprimir->setEnabled(false);
    m_bVistaPrevia->setEnabled(false);
    // No button is auto-default, so pressing Enter in the note or a spin box does not start
    // printing.
    for (QPushButton *b : {m_bDiseno, m_bImprimir, m_bVistaPrevia, m_bCancelar, m_bLimpiar, m_bPropiedades, m_bCalibracion})
        b->setAutoDefault(false);

    auto *botones = new QHBoxLayout;
    botones->addWidget(m_bDiseno);
    botones->addStretch();
    botones->addWidget(m_bImprimir);
    botones->addWidget(m_bVistaPrevia);
    botones->addWidget(m_bCancelar);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_paginas);
    lay->addLayout(botones);
    ajustaAlto();

    // Estado inicial
    m_paginas->setCurrentIndex(0);
    // Only administrators see the designer button; without a session it stays hidden.
    m_bDiseno->setVisible(m_sesion && m_sesion->esAdministrador());
    // Starts with no form: the placeholder is shown, and Print and Preview are disabled until a
    // form is chosen.
    ponForma(QString());

    connect(m_cbImpresora, &QComboBox::currentIndexChanged, this, &TfImprimirForma::cambiaImpresora);
    connect(m_cbLenguaje, &QComboBox::currentIndexChanged, this, &TfImprimirForma::guardaLenguaje);
    connect(m_cbResolucion, &QComboBox::currentIndexChanged, this, &TfImprimirForma::guardaLenguaje);
    connect(m_bPropiedades, &QPushButton::clicked, this, [this] {
        if (m_cbImpresora->currentText().isEmpty())
            return;
        QPrinter impresora;
        impresora.setPrinterName(m_cbImpresora->currentText());
        QPrintDialog d(&impresora, this);
        EjecutaDialogo(d);
    });
    connect(m_bLimpiar, &QPushButton::clicked, m_nota, &QPlainTextEdit::clear);
    // The spin box and the thumbnail feed each other. Setting the spin box to the value it already
    // has emits nothing, so the loop stops.
    connect(m_sInicio, &QSpinBox::valueChanged, m_hoja, &MiniaturaHoja::ponInicio);
    connect(m_hoja, &MiniaturaHoja::elegida, m_sInicio, &QSpinBox::setValue);
    connect(m_sDesplX, &QDoubleSpinBox::valueChanged, this, &TfImprimirForma::guardaDesplazamiento);
    connect(m_sDesplY, &QDoubleSpinBox::valueChanged, this, &TfImprimirForma::guardaDesplazamiento);
    connect(m_bCalibracion, &QPushButton::clicked, this, &TfImprimirForma::bCalibracionClick);
    connect(m_bImprimir, &QPushButton::clicked, this, &TfImprimirForma::bImprimirClick);
    connect(m_bVistaPrevia, &QPushButton::clicked, this, &TfImprimirForma::bVistaPreviaClick);
    connect(m_bDiseno, &QPushButton::clicked, this, &TfImprimirForma::bDisenoClick);
    connect(m_bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // Opening the "Forma" tab with no form chosen takes the current list row, if there is one.
    connect(m_paginas, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1 && !m_formaElegida)
            tomaFormaDeLista();
    });
    // Row changes only count while the list tab is visible. When ponForma selects a row, this
    // fires, but ponForma then sees the row already current and does not select again.
    connect(m_gFormas->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_paginas->currentIndex() == 1)
            tomaFormaDeLista();
    });
    connect(m_gFormas, &QTableView::doubleClicked, this, [this] { tomaFormaDeLista(); });
    m_eForma->installEventFilter(this);
}

TfImprimirForma::~TfImprimirForma() = default;

void TfImprimirForma::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow runs only on the first show, so hiding and reshowing keeps the user's choices.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void TfImprimirForma::FormShow()
{
    const QStringList impresoras = NombresImpresoras();
    {
        // Signals are blocked while the combo box fills, so cambiaImpresora does not run once per
        // added item.
        QSignalBlocker b(m_cbImpresora);
        m_cbImpresora->clear();
        m_cbImpresora->addItems(impresoras);
    }
    if (!impresoras.isEmpty()) {
        const int i = m_cbImpresora->findText(ImpresoraActual());
        // The current index is already 0 after filling, so setting 0 emits no change; the explicit
        // call below loads that printer's data anyway.
        m_cbImpresora->setCurrentIndex(i >= 0 ? i : 0);
        cambiaImpresora();
    }
    CargaFormas();
}

bool TfImprimirForma::eventFilter(QObject *o, QEvent *e)
{
    // Un clic en el campo abre la lista de formas (en la elegida)
    if (o == m_eForma && e->type() == QEvent::MouseButtonPress)
        m_paginas->setCurrentIndex(1);
    // The click is still passed on, so the field keeps its normal handling after the tab switch.
    return QDialog::eventFilter(o, e);
}

// Records the choice for later dialogs, then refreshes the printer details, the language setting
// and the offsets for the new name.
void TfImprimirForma::cambiaImpresora()
{
    g_impresoraActual = m_cbImpresora->currentText();
    DatosImpresora();
    cargaLenguaje();
    cargaDesplazamiento();
}

void TfImprimirForma::cargaDesplazamiento()
{
    const DesplazamientoImpresora d = LeeDesplazamiento(m_cbImpresora->currentText());
    // setValue emits valueChanged, and the flag stops guardaDesplazamiento from writing back the
    // values being loaded.
    m_cargandoDespl = true;
    m_sDesplX->setValue(d.x);
    m_sDesplY->setValue(d.y);
    m_cargandoDespl = false;
}

void TfImprimirForma::guardaDesplazamiento()
{
    // Nothing is saved while loading or when there is no printer, so an empty section name is
    // never written.
    if (m_cargandoDespl || m_cbImpresora->currentText().isEmpty())
        return;
    GuardaDesplazamiento(m_cbImpresora->currentText(), {m_sDesplX->value(), m_sDesplY->value()});
}

void TfImprimirForma::cargaHoja()
{
    QSizeF papel;
    QList<QRectF> etiquetas;
    Plantilla plantilla;
    QString error;
    // When there is no form, or the file cannot be read, or it has no pages, the paper size and
    // label list stay empty. The thumbnail then has zero scale and the start range is 1..1.
    if (m_formaElegida && LeeForma(rutaForma(), plantilla, error) && !plantilla.paginas.isEmpty()) {
        const Pagina &pg = plantilla.paginas.first();
        papel = QSizeF(pg.anchoPapel.mm(), pg.altoPapel.mm());
        for (const BandaColocada &b : PosicionesPrimeraHoja(plantilla))
            etiquetas << QRectF(b.x.mm(), b.y.mm(), b.ancho.mm(), b.alto.mm());
    }
    // Narrowing the range can lower the current value; the explicit ponInicio below keeps the
    // thumbnail in step even when no change signal fires.
    m_sInicio->setRange(1, std::max<int>(1, int(etiquetas.size())));
    m_hoja->ponHoja(papel, etiquetas);
    m_hoja->ponInicio(m_sInicio->value());
}

void TfImprimirForma::cargaLenguaje()
{
    const AjusteLenguaje a = LeeAjusteLenguaje(RutaIni(), m_cbImpresora->currentText());
    // Blocking both boxes keeps guardaLenguaje from saving the values just read. Any resolution
    // other than 300 shows as 203.
    const QSignalBlocker b1(m_cbLenguaje), b2(m_cbResolucion);
    m_cbLenguaje->setCurrentIndex(a.zpl ? 1 : 0);
    m_cbResolucion->setCurrentIndex(a.ppp == 300 ? 1 : 0);
    // Resolution only applies to ZPL output, so it is greyed out for image printing.
    m_cbResolucion->setEnabled(a.zpl);
}

void TfImprimirForma::guardaLenguaje()
{
    const bool zpl = m_cbLenguaje->currentIndex() == 1;
    m_cbResolucion->setEnabled(zpl);
    // Saves on every change of either box. A failed save is only reported when a printer name
    // exists.
    if (!GuardaAjusteLenguaje(RutaIni(), m_cbImpresora->currentText(), {zpl, m_cbResolucion->currentIndex() == 1 ? 300 : 203}) &&
        !m_cbImpresora->currentText().isEmpty())
        Mensaje(QStringLiteral("No se pudo guardar el lenguaje de la impresora en ") + QDir::toNativeSeparators(RutaIni()),
                TituloAviso(), MsjAdvertencia);
}

// Returns true when the job was handed to the queue and the queue did not report a failure;
// otherwise it fills error with the message.
bool TfImprimirForma::imprimeTrabajo(QString &error)
{
    const QString impresora = m_cbImpresora->currentText();
    // Una impresora detenida o que no acepta trabajos se avisa sin mandar nada
    const SeguimientoCola cola(impresora);
    if (const ResultadoCola r = cola.revisaAntes(); !r.ok()) {
        error = r.mensaje;
        return false;
    }
    // Index 0 ("Imagen") renders the report through ImprimeInforme; index 1 ("ZPL") sends
    // generated printer commands instead.
    if (m_cbLenguaje->currentIndex() != 1) {
        if (!ImprimeInforme(*m_informe, impresora)) {
            error = m_informe->error();
            return false;
        }
    } else {
        // Impresora térmica: el ZPL de la forma, tal cual a la cola
        OpcionesZpl op;
        op.ppp = m_cbResolucion->currentIndex() == 1 ? 300 : 203;
        // El desplazamiento de esta impresora también mueve el ZPL (origen de la etiqueta)
        op.desplazaX = Longitud::deMm(m_sDesplX->value());
        op.desplazaY = Longitud::deMm(m_sDesplY->value());
        SalidaZpl salida(*m_informe, op);
        const QByteArray zpl = salida.genera();
        if (!salida.error().isEmpty()) {
            error = salida.error();
            return false;
        }
        // ZPL generation that produced no bytes counts as success, and the queue is not followed.
        if (zpl.isEmpty())
            return true;
        const ResultadoEnvio r = EnviaCrudo(impresora, zpl, m_informe->titulo());
        if (!r.ok) {
            error = r.mensaje;
            return false;
        }
    }
    // Lo que haga la cola con el trabajo: abortado, cancelado o impresora detenida es una falla
    const ResultadoCola r = cola.sigue(m_informe->titulo());
    // Si al acabar la espera sigue en la cola, se da por enviado (como dice la confirmación)
    if (!r.ok())
        error = r.mensaje;
    return r.ok();
}

void TfImprimirForma::DatosImpresora()
{
    const QString nombre = m_cbImpresora->currentText();
    // Looks up the chosen name in the printer list; if it is not there, every detail label is
    // cleared.
    for (const ::DatosImpresora &d : ListaImpresoras()) {
        if (d.nombre != nombre)
            continue;
        m_lEstado->setText(d.estadoTexto);
        m_lTipo->setText(d.marcaModelo);
        m_lUbicacion->setText(d.ubicacion);
        m_lComentario->setText(d.descripcion);
        return;
    }
    for (QLabel *l : {m_lEstado, m_lTipo, m_lUbicacion, m_lComentario})
        l->clear();
}

// Reloads the form list from disk and reselects the form saved for this user. A registry error is
// shown, but the list still loads.
void TfImprimirForma::CargaFormas()
{
    QString guardada;
    if (m_sesion) {
        try {
            m_sesion->registro().ValorRegistro(Sistema, Ventana, m_sesion->UsuarioActual, QStringLiteral("Forma"),
                                               guardada, true);
        } catch (const ErrorFb &e) {
            Mensaje(QStringLiteral("Error al leer la última forma:\r") + e.texto(), TituloAviso(), MsjError);
        }
    }
    m_mForma->cierra();
    m_mForma->abre();
    // Creates the Formatos folder if it is missing, so the listing and later designer saves have a
    // place to go.
    QDir().mkpath(m_carpetaFmt);
    const QStringList archivos = QDir(m_carpetaFmt).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
    m_mForma->suspendeAvisos();
    for (const QString &a : archivos) {
        m_mForma->agrega();
        // Drops the four characters of ".fr3", so the list holds bare names that rutaForma can
        // extend again.
        m_mForma->asigna(QStringLiteral("Nombre"), a.left(a.size() - 4));
        m_mForma->graba();
    }
    m_mForma->reanudaAvisos();
    m_mForma->primero();
    // La forma recordada, o la primera: "Imprimir" y "Vista previa" funcionan sin abrir "Forma"
    const QStringList lista = formas();
    // The saved name is used only if, once trimmed, it is still among the files; otherwise the
    // first file is chosen, and with no files the previous choice stays.
    if (!EstaVacio(guardada) && lista.contains(guardada.trimmed()))
        ponForma(guardada.trimmed());
    else if (!lista.isEmpty())
        ponForma(lista.first());
}

QStringList TfImprimirForma::formas() const
{
    QStringList r;
    // Column 0 is the only field, "Nombre", so this returns the names in list order.
    for (int i = 0; i < m_mForma->cantidad(); ++i)
        r << m_mForma->valorEn(i, 0).toString();
    return r;
}

void TfImprimirForma::tomaFormaDeLista()
{
    // Ignores calls while the list is empty or has no current row.
    if (m_mForma->cantidad() == 0 || m_mForma->recno() < 0)
        return;
    ponForma(m_mForma->texto(QStringLiteral("Nombre")));
}

void TfImprimirForma::ponForma(const QString &nombre)
{
    // An empty name means no form: the field shows the grey placeholder, and Print and Preview are
    // disabled.
    m_formaElegida = !nombre.isEmpty();
    QPalette pal = m_eForma->palette();
    pal.setColor(QPalette::Text, m_formaElegida ? palette().color(QPalette::Text) : QColor(Qt::gray));
    m_eForma->setPalette(pal);
    m_eForma->setText(m_formaElegida ? nombre : kSinForma);
    const int fila = formas().indexOf(nombre);
    // The row is selected only when it differs from the current one, which ends the loop with the
    // selection handler.
    if (fila >= 0 && m_gFormas->currentIndex().row() != fila)
        m_gFormas->selectRow(fila);
    m_bImprimir->setEnabled(m_formaElegida);
    m_bVistaPrevia->setEnabled(m_formaElegida);
    // Each form change reloads the first-sheet layout and the form warnings from the file.
    cargaHoja();
    cargaAvisos();
}

void TfImprimirForma::cargaAvisos()
{
    // With no form, or a form file that no longer exists, the warnings panel is emptied.
    if (!m_formaElegida || !QFileInfo::exists(rutaForma())) {
        m_avisos->ponAvisos({});
        return;
    }
    CursorEspera espera;
    m_avisos->ponAvisos(AvisosDeForma(rutaForma(), m_datos));
}

void TfImprimirForma::ajustaAlto()
{
    // The width is fixed at 620. The height is 590 plus whatever the warnings panel currently
    // occupies.
    setFixedSize(620, 590 + m_avisos->altoOcupado());
}

QString TfImprimirForma::forma() const
{
    // Returns empty while no form is chosen, so the placeholder text never ends up in a path or
    // the registry.
    return m_formaElegida ? m_eForma->text() : QString();
}

void TfImprimirForma::GuardaForma()
{
    if (!m_sesion)
        return;
    // Stores the current name, or an empty one, under the same registry key that CargaFormas
    // reads.
    QString v = forma();
    try {
        m_sesion->registro().ValorRegistro(Sistema, Ventana, m_sesion->UsuarioActual, QStringLiteral("Forma"), v, false);
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("Error al guardar la forma:\r") + e.texto(), TituloAviso(), MsjError);
    }
}

void TfImprimirForma::PasaNotaGeneral()
{
    // Does nothing unless a note table is set, open and has a "Nota_General" field.
    if (!m_tablaNota || !m_tablaNota->activa() || m_tablaNota->indiceCampo(QStringLiteral("Nota_General")) < 0)
        return;
    const QString nota = m_nota->toPlainText();
    m_tablaNota->suspendeAvisos();
    // Writes the same note to every row, with notices suspended so views do not refresh row by
    // row.
    for (m_tablaNota->primero(); !m_tablaNota->eof(); m_tablaNota->siguiente()) {
        m_tablaNota->edita();
        m_tablaNota->asigna(QStringLiteral("Nota_General"), nota);
        m_tablaNota->graba();
    }
    m_tablaNota->reanudaAvisos();
}

QString TfImprimirForma::rutaForma() const
{
    return m_carpetaFmt + forma() + QStringLiteral(".fr3");
}

bool TfImprimirForma::cargaInforme()
{
    // The report is emptied first, so a failed load leaves no previous form behind.
    m_informe->vacia();
    const QString ruta = rutaForma();
    if (!QFileInfo::exists(ruta)) {
        // Una forma guardada que ya no existe no imprime un informe vacío en silencio
        Mensaje(QStringLiteral("No se encontró la forma \"") + forma() + QStringLiteral("\" en la carpeta ") +
                    QDir::toNativeSeparators(m_carpetaFmt),
                TituloAviso(), MsjAdvertencia);
        return false;
    }
    if (!m_informe->carga(ruta)) {
        Mensaje(m_informe->error(), TituloAviso(), MsjError);
        return false;
    }
    m_informe->ponDatos(m_datos);
    // Hoja usada en parte y desplazamiento de la impresora elegida
    m_informe->ponPrimeraPosicion(m_sInicio->value() - 1);
    m_informe->ponCalibracion(Longitud::deMm(m_sDesplX->value()), Longitud::deMm(m_sDesplY->value()));
    return true;
}

void TfImprimirForma::bVistaPreviaClick()
{
    PasaNotaGeneral();
    GuardaForma();
    // The wait cursor ends with this scope, so the preview window opens under the normal cursor.
    bool bien;
    {
        CursorEspera espera;
        bien = cargaInforme();
    }
    if (bien)
        VistaPreviaInforme(*m_informe, this, m_cbImpresora->currentText());
}

// Copies the note, saves the form choice, loads the report and sends the job. On success it shows
// the page count and closes the dialog with accept.
void TfImprimirForma::bImprimirClick()
{
    PasaNotaGeneral();
    GuardaForma();
    {
        CursorEspera espera;
        if (!cargaInforme())
            return;
        QString error;
        if (!imprimeTrabajo(error)) {
            // The wait cursor is lifted while the error box is up, then put back so the
            // CursorEspera destructor removes exactly one level.
            QApplication::restoreOverrideCursor();
            Mensaje(QStringLiteral("No fue posible imprimir:\r") + error, TituloAviso(), MsjError);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return;
        }
    }
    // Confirmación: el trabajo ya está en la cola de la impresora
    const int paginas = m_informe->numPaginas();
    Mensaje(QStringLiteral("Se envió a la impresora \"%1\" la forma \"%2\" (%3 %4).")
                .arg(m_cbImpresora->currentText(), forma())
                .arg(paginas)
                .arg(paginas == 1 ? QStringLiteral("página") : QStringLiteral("páginas")),
            QStringLiteral("Imprimir"), MsjInformacion);
    accept();
}

void TfImprimirForma::bDisenoClick()
{
    PasaNotaGeneral();
    // Sin forma elegida el diseñador empieza una nueva en la carpeta de formas
    const QString ruta = forma().isEmpty() ? m_carpetaFmt + QStringLiteral("Nueva forma.fr3") : rutaForma();
    if (g_abridor)
        g_abridor(ruta, m_datos, this);
    else
        DisenaForma(ruta, m_datos, this);
    // El diseñador pudo crear formas: se vuelve a leer la lista sin perder la elegida
    const QString elegida = forma();
    // The designer may have added or renamed files. The list is reread, and the previously chosen
    // form is reselected even if the saved-form logic picked another.
    CargaFormas();
    if (!elegida.isEmpty())
        ponForma(elegida);
}

// Prints the calibration sheet of the chosen form on the chosen printer, using the same queue
// checks as a normal job, and leaves the dialog open for offset corrections.
void TfImprimirForma::bCalibracionClick()
{
    const QString impresora = m_cbImpresora->currentText();
    if (forma().isEmpty() || impresora.isEmpty()) {
        Mensaje(QStringLiteral("Elija la impresora y la forma cuya hoja desea calibrar."), TituloAviso(), MsjAdvertencia);
        return;
    }
    QString error;
    {
        CursorEspera espera;
        if (!cargaInforme())
            return;
        const SeguimientoCola cola(impresora);
        ResultadoCola r = cola.revisaAntes();
        // The queue is checked first. A failed calibration print takes its message from the report
        // and skips queue follow-up. A queue failure before or after the print replaces error with
        // the queue's message.
        if (r.ok() && !ImprimeCalibracion(*m_informe, impresora))
            error = m_informe->error();
        else if (r.ok())
            r = cola.sigue(QStringLiteral("Calibración ") + m_informe->titulo());
        if (!r.ok())
            error = r.mensaje;
    }
    if (!error.isEmpty()) {
        Mensaje(QStringLiteral("No fue posible imprimir la hoja de calibración:\r") + error, TituloAviso(), MsjError);
        return;
    }
    Mensaje(QStringLiteral("Se envió a la impresora \"%1\" la hoja de calibración de la forma \"%2\". Ponga la hoja "
                           "de etiquetas encima y corrija el desplazamiento con lo que se haya corrido.")
                .arg(impresora, forma()),
            QStringLiteral("Imprimir"), MsjInformacion);
}
