#include "prices/Listas_config.h"

#include "app/Sesion.h"
#include "common/Mensaje.h"
#include "common/Moneda.h"
#include "common/Util.h"
#include "db/MemTable.h"
#include "db/MemTableModelo.h"
#include "db/datos.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString S(const char *t) { return QString::fromUtf8(t); }

const QString kId = QStringLiteral("precio_empresa_id");
const QString kNombre = QStringLiteral("nombre");
const QString kUt = QStringLiteral("ut_sugerida");
const QString kInc = QStringLiteral("Inc");

// "0.00###;-0.00###": de dos a cinco decimales
QString FormatoUt(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    QString t = QString::number(v.toDouble(), 'f', 5);
    while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char('.')) < t.size() - 3)
        t.chop(1);
    return t;
}

// Lista de precios del ERP elegida por nombre (se guarda su id), sin renglón de encabezado
class DelegadoLista : public QStyledItemDelegate
{
public:
    DelegadoLista(const MemTable &listas, QObject *padre) : QStyledItemDelegate(padre), m_listas(listas) {}
    QWidget *createEditor(QWidget *padre, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(padre);
        for (int i = 0; i < m_listas.cantidad(); ++i)
            c->addItem(m_listas.valorEn(i, 1).toString(), m_listas.valorEn(i, 0));
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &indice) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        c->setCurrentIndex(c->findData(indice.data(Qt::EditRole)));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *modelo, const QModelIndex &indice) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        if (c->currentIndex() >= 0)
            modelo->setData(indice, c->currentData(), Qt::EditRole);
    }

private:
    const MemTable &m_listas;
};

} // namespace

void CargaListasConfig(Conexion &bd, Transaccion &lectura, MemTable &t)
{
    if (t.estado() != MemTable::Estado::Navegando)
        t.cancela();
    t.cierra();
    t.abre();
    Consulta q(bd, lectura);
    q.agrega(S("SELECT precio_empresa_id, nombre, ut_sugerida, posicion, inc"));
    q.agrega(S("FROM tlv_cmp_precios"));
    q.agrega(S("ORDER BY 3"));
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        t.agrega();
        t.asigna(kId, q.campo(0).entero());
        t.asigna(kNombre, q.campo(1).texto());
        t.asigna(kUt, q.campo(2).esNulo() ? QVariant() : QVariant(q.campo(2).moneda().aDouble()));
        t.asigna(kInc, q.campo(4).texto().trimmed() == QLatin1String("S"));
        t.graba();
    }
    t.primero();
}

void GuardaListasConfig(Conexion &bd, MemTable &t)
{
    if (t.estado() != MemTable::Estado::Navegando)
        t.graba();
    Transaccion trans(bd);
    GuardaTransaccion guarda(trans);
    Consulta borra(bd, trans);
    borra.setSql(S("DELETE FROM tlv_cmp_precios"));
    borra.ejecuta();
    Consulta inserta(bd, trans);
    inserta.agrega(S("INSERT INTO tlv_cmp_precios"));
    inserta.agrega(S("(precio_empresa_id, nombre, ut_sugerida, posicion, inc)"));
    inserta.agrega(S("VALUES (:precio_empresa_id, :nombre, :ut_sugerida, :posicion, :inc)"));
    inserta.prepara();
    const int cId = t.indiceCampo(kId), cNombre = t.indiceCampo(kNombre), cUt = t.indiceCampo(kUt),
              cInc = t.indiceCampo(kInc);
    for (int fila = 0; fila < t.cantidad(); ++fila) {
        const qint64 id = t.valorEn(fila, cId).toLongLong();
        const QString nombre = t.valorEn(fila, cNombre).toString();
        if (id > 0 && !nombre.isEmpty()) {
            const QVariant ut = t.valorEn(fila, cUt);
            inserta.asigna(S("precio_empresa_id"), id);
            inserta.asigna(S("nombre"), nombre);
            if (ut.isValid() && !ut.isNull())
                inserta.asigna(S("ut_sugerida"), Moneda::deDouble(ut.toDouble()).redondeada(2));
            else
                inserta.asignaNulo(S("ut_sugerida"));
            inserta.asigna(S("posicion"), fila); // cuenta todos los renglones
            inserta.asigna(S("inc"), t.valorEn(fila, cInc).toBool() ? S("S") : S("N"));
            inserta.ejecuta();
        }
    }
    guarda.confirma();
}

TfListas_config::TfListas_config(Sesion &sesion, QWidget *padre) : QDialog(padre), m_s(sesion)
{
    setWindowTitle(S("Listas de  precios."));
    auto *lay = new QVBoxLayout(this);
    auto *barra = new QToolBar(this);
    m_bSaveClose = new QToolButton(this);
    m_bSaveClose->setText(S("&Guardar y cerrar"));
    m_bSaveClose->setToolTip(S("Guardar y cerrar (F11)"));
    m_bSaveClose->setShortcut(QKeySequence(Qt::Key_F11));
    m_bEdit = new QToolButton(this);
    m_bEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_bEdit->setToolTip(S("Modificar (Ctrl + M)"));
    m_bEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    m_bEdit->setCheckable(true);
    barra->addWidget(m_bSaveClose);
    barra->addWidget(m_bEdit);
    lay->addWidget(barra);

    Tfdatos &datos = m_s.datos();
    m_grid = new QTableView(this);
    m_modelo = new MemTableModelo(&datos.mCmpPrecios, this);
    m_grid->setModel(m_modelo);
    m_grid->setItemDelegateForColumn(0, new DelegadoLista(datos.mPreciosEmpresa, this));
    m_grid->installEventFilter(this);
    lay->addWidget(m_grid);
    ponEditable(false);
    resize(560, 320);

    connect(m_bSaveClose, &QToolButton::clicked, this, [this] { bSaveCloseClick(); });
    connect(m_bEdit, &QToolButton::clicked, this, [this] { bEditClick(); });
}

TfListas_config::~TfListas_config() = default;

void TfListas_config::ponEditable(bool si)
{
    const MemTable &listas = m_s.datos().mPreciosEmpresa;
    const MemTable *pl = &listas;
    auto nombreLista = [pl](const QVariant &v) {
        for (int i = 0; i < pl->cantidad(); ++i)
            if (pl->valorEn(i, 0).toLongLong() == v.toLongLong())
                return pl->valorEn(i, 1).toString();
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    };
    // "Aumentar ✓" se puede marcar siempre; las otras tres sólo al modificar
    m_modelo->ponColumnas({{kId, S("Tipos de precio"), si, nombreLista},
                           {kNombre, S("Nombre corto"), si, {}},
                           {kUt, S("Ut. sugerida"), si, FormatoUt},
                           {kInc, S("Aumentar ✓"), true, {}}});
    m_grid->setEditTriggers(si ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void TfListas_config::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void TfListas_config::FormShow()
{
    try {
        Tfdatos &datos = m_s.datos();
        datos.precios_empresa();
        CargaListasConfig(m_s.fbDatabase, m_s.fbViewTrans, datos.mCmpPrecios);
    } catch (const ErrorFb &e) {
        Mensaje(S("Error al leer las listas de precios: \r\r") + e.texto(), S("Error"), MsjError);
    }
}

bool TfListas_config::enEdicion() const { return m_bEdit->isChecked() && !aplicada; }

void TfListas_config::agregaRenglon()
{
    MemTable &t = m_s.datos().mCmpPrecios;
    if (t.estado() != MemTable::Estado::Navegando)
        t.graba();
    t.agrega();
    t.graba();
    m_grid->setCurrentIndex(m_modelo->index(t.cantidad() - 1, 0));
}

void TfListas_config::bEditClick()
{
    if (aplicada) {
        m_bEdit->setChecked(false);
        Mensaje(S("El documento no puede ser modificado, el documento está en estatus aplicado o cancelado."),
                TituloAviso(), MsjInformacion);
        return;
    }
    m_bEdit->setChecked(true); // se queda abajo
    if (m_s.datos().mCmpPrecios.cantidad() == 0)
        agregaRenglon();
    ponEditable(true);
}

void TfListas_config::bSaveCloseClick()
{
    if (aplicada || !m_bEdit->isChecked()) {
        accept();
        return;
    }
    try {
        m_grid->setCurrentIndex({}); // termina la edición de la celda
        GuardaListasConfig(m_s.fbDatabase, m_s.datos().mCmpPrecios);
    } catch (const ErrorFb &e) {
        // Nada cambió en la base; la ventana sigue abierta con lo capturado
        Mensaje(S("Error al guardar los precios: \r\r") + e.texto(), S("Error"), MsjError);
        return;
    }
    CambioP = true;
    accept();
}

bool TfListas_config::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_grid && e->type() == QEvent::FocusIn && enEdicion() && m_s.datos().mCmpPrecios.cantidad() == 0)
        agregaRenglon();
    if (o == m_grid && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && enEdicion()) {
            const QModelIndex i = m_grid->currentIndex();
            if (i.isValid() && i.column() < 2) {
                m_grid->setCurrentIndex(m_modelo->index(i.row(), i.column() + 1));
            } else if (i.isValid()) {
                if (m_modelo->index(i.row(), 0).data(Qt::EditRole).toLongLong() > 0)
                    agregaRenglon();
                else
                    m_grid->setCurrentIndex(m_modelo->index(i.row(), 0));
            }
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
