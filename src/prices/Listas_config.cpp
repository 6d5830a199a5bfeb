/*
 * Edits the price lists used for price comparison and, when the database has a rule table, each
 * list's pricing rule: ending, rounding and minimum margin. CargaListasConfig fills the shared
 * in-memory table mCmpPrecios from tlv_cmp_precios and merges the rules read through ReglasListas.
 * TfListas_config shows that table through MemTableModelo with combo and line-edit delegates; it
 * is read-only, except the "Aumentar" column, until Modify is pressed. Save and close calls
 * GuardaListasConfig, which rewrites the table and the rules in one transaction.
 * AseguraCamposRegla has to run on the table before the model or the loader use it, so the three
 * rule fields exist.
 */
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
#include "prices/ReglasListas.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString S(const char *t) { return QString::fromUtf8(t); }

// Field names in the memory table. The first three match columns of tlv_cmp_precios; kInc maps to
// the inc column, stored as "S" or "N".
const QString kId = QStringLiteral("precio_empresa_id");
const QString kNombre = QStringLiteral("nombre");
const QString kUt = QStringLiteral("ut_sugerida");
const QString kInc = QStringLiteral("Inc");

// "0.00###;-0.00###": de dos a cinco decimales
QString FormatoUt(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Formats with five decimals, then drops trailing zeros while more than two decimals remain:
    // 0.25 goes from "0.25000" to "0.25", 1 gives "1.00", and 0.12345 is unchanged.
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
        // Each ERP list row becomes one item, with column 1 as the text and column 0, the id, as
        // the item data.
        auto *c = new QComboBox(padre);
        for (int i = 0; i < m_listas.cantidad(); ++i)
            c->addItem(m_listas.valorEn(i, 1).toString(), m_listas.valorEn(i, 0));
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &indice) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        // If the stored id is not in the list, findData returns -1 and the combo shows no
        // selection.
        c->setCurrentIndex(c->findData(indice.data(Qt::EditRole)));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *modelo, const QModelIndex &indice) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        // With no selection the model value is left as it was.
        if (c->currentIndex() >= 0)
            modelo->setData(indice, c->currentData(), Qt::EditRole);
    }

private:
    const MemTable &m_listas;
};

// Lista desplegable de opciones fijas (texto y valor guardado); el valor -1 se guarda nulo
class DelegadoOpciones : public QStyledItemDelegate
{
public:
    DelegadoOpciones(QList<QPair<QString, QVariant>> opciones, QObject *padre)
        : QStyledItemDelegate(padre), m_opciones(std::move(opciones))
    {
    }
    QWidget *createEditor(QWidget *padre, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(padre);
        for (const auto &[texto, valor] : m_opciones)
            c->addItem(texto, valor);
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &indice) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        // Matched by displayed text, since the column shows the formatter's text; unknown text
        // falls back to the first option.
        c->setCurrentIndex(std::max(0, c->findText(indice.data(Qt::DisplayRole).toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *modelo, const QModelIndex &indice) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        if (c->currentIndex() < 0)
            return;
        const QVariant v = c->currentData();
        // -1 marks the option whose rule value is invalid, and it is written back as null.
        modelo->setData(indice, v == QVariant(-1) ? QVariant() : v, Qt::EditRole);
    }

private:
    QList<QPair<QString, QVariant>> m_opciones;
};

// Margen mínimo: hasta 999.99 sin signo; vacío quita el mínimo
class DelegadoMargen : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *padre, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(padre);
        // Accepts up to three integer digits and two decimals with no sign, such as "999.99". An
        // empty field or a lone "." is also accepted and becomes null below.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}(\\.\\d{0,2})?")), e));
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &indice) const override
    {
        static_cast<QLineEdit *>(editor)->setText(indice.data(Qt::DisplayRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *modelo, const QModelIndex &indice) const override
    {
        const QString t = static_cast<QLineEdit *>(editor)->text().trimmed();
        // The value is stored as text; an empty field or a lone point clears the minimum.
        modelo->setData(indice, t.isEmpty() || t == QLatin1String(".") ? QVariant() : QVariant(t), Qt::EditRole);
    }
};

QString FormatoTerminacion(const QVariant &v)
{
    return ReglasListas::TextoTerminacion(ReglasListas::TerminacionDe(v));
}
QString FormatoRedondeo(const QVariant &v) { return ReglasListas::TextoRedondeo(ReglasListas::RedondeoDe(v.toString())); }
// A null margin shows as blank; otherwise it shows with two decimals.
QString FormatoMargen(const QVariant &v) { return v.isValid() && !v.isNull() ? v.value<Moneda>().texto(2) : QString(); }

// Regla de la fila según sus campos
CalculoPrecios::ReglaPrecio ReglaDeFila(const MemTable &t, int fila)
{
    // Builds the rule from the row's fields; a null margin leaves margenMinimo unset, which means
    // no minimum.
    CalculoPrecios::ReglaPrecio r;
    r.terminacion = ReglasListas::TerminacionDe(t.valorEn(fila, CamposRegla::Terminacion));
    r.redondeo = ReglasListas::RedondeoDe(t.valorEn(fila, CamposRegla::Redondeo).toString());
    const QVariant m = t.valorEn(fila, CamposRegla::MargenMinimo);
    if (m.isValid() && !m.isNull())
        r.margenMinimo = m.value<Moneda>();
    return r;
}

} // namespace

void AseguraCamposRegla(MemTable &t)
{
    // Each field is added only when missing, so repeated calls do nothing. Redondeo is one
    // character, which holds LetraRedondeo's letter.
    if (t.indiceCampo(CamposRegla::Terminacion) < 0)
        t.agregaCampo(CamposRegla::Terminacion, TipoCampo::Entero);
    if (t.indiceCampo(CamposRegla::Redondeo) < 0)
        t.agregaCampo(CamposRegla::Redondeo, TipoCampo::Texto, 1);
    if (t.indiceCampo(CamposRegla::MargenMinimo) < 0)
        t.agregaCampo(CamposRegla::MargenMinimo, TipoCampo::Moneda);
}

void CargaListasConfig(Conexion &bd, Transaccion &lectura, MemTable &t)
{
    // A pending edit is discarded, and closing and reopening the table empties its rows before
    // reloading.
    if (t.estado() != MemTable::Estado::Navegando)
        t.cancela();
    AseguraCamposRegla(t);
    t.cierra();
    t.abre();
    // Rules keyed by list id are read once, then merged into each row below.
    const QHash<int, CalculoPrecios::ReglaPrecio> reglas = ReglasListas::Lee(bd, lectura);
    Consulta q(bd, lectura);
    q.agrega(S("SELECT precio_empresa_id, nombre, ut_sugerida, posicion, inc"));
    q.agrega(S("FROM tlv_cmp_precios"));
    // ORDER BY 3 sorts by ut_sugerida, not by posicion.
    q.agrega(S("ORDER BY 3"));
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        t.agrega();
        t.asigna(kId, q.campo(0).entero());
        t.asigna(kNombre, q.campo(1).texto());
        // A null value stays null; otherwise it is stored as a double, which FormatoUt displays.
        t.asigna(kUt, q.campo(2).esNulo() ? QVariant() : QVariant(q.campo(2).moneda().aDouble()));
        // Only "S", after trimming, is true.
        t.asigna(kInc, q.campo(4).texto().trimmed() == QLatin1String("S"));
        const auto r = reglas.constFind(int(q.campo(0).entero()));
        // Lists without a rule keep their three rule fields null.
        if (r != reglas.cend()) {
            t.asigna(CamposRegla::Terminacion, ReglasListas::ValorTerminacion(r->terminacion));
            t.asigna(CamposRegla::Redondeo, ReglasListas::LetraRedondeo(r->redondeo));
            t.asigna(CamposRegla::MargenMinimo, r->margenMinimo ? QVariant::fromValue(*r->margenMinimo) : QVariant());
        }
        t.graba();
    }
    t.primero();
}

void GuardaListasConfig(Conexion &bd, MemTable &t)
{
    // A row still being edited is posted first so it is saved too.
    if (t.estado() != MemTable::Estado::Navegando)
        t.graba();
    Transaccion trans(bd);
    GuardaTransaccion guarda(trans);
    Consulta borra(bd, trans);
    // The whole table is deleted and reinserted. The transaction commits only at confirma, so an
    // exception before that leaves the database unchanged, as bSaveCloseClick relies on.
    borra.setSql(S("DELETE FROM tlv_cmp_precios"));
    borra.ejecuta();
    Consulta inserta(bd, trans);
    inserta.agrega(S("INSERT INTO tlv_cmp_precios"));
    inserta.agrega(S("(precio_empresa_id, nombre, ut_sugerida, posicion, inc)"));
    inserta.agrega(S("VALUES (:precio_empresa_id, :nombre, :ut_sugerida, :posicion, :inc)"));
    inserta.prepara();
    const int cId = t.indiceCampo(kId), cNombre = t.indiceCampo(kNombre), cUt = t.indiceCampo(kUt),
              cInc = t.indiceCampo(kInc);
    // True once AseguraCamposRegla has run on the table.
    const bool conReglas = t.indiceCampo(CamposRegla::Terminacion) >= 0;
    QList<QPair<int, CalculoPrecios::ReglaPrecio>> reglas;
    for (int fila = 0; fila < t.cantidad(); ++fila) {
        const qint64 id = t.valorEn(fila, cId).toLongLong();
        const QString nombre = t.valorEn(fila, cNombre).toString();
        // Rows without a list id or a name are skipped for both the insert and the rules,
        // including an untouched row made by agregaRenglon.
        if (id > 0 && !nombre.isEmpty()) {
            const QVariant ut = t.valorEn(fila, cUt);
            inserta.asigna(S("precio_empresa_id"), id);
            inserta.asigna(S("nombre"), nombre);
            if (ut.isValid() && !ut.isNull())
                inserta.asigna(S("ut_sugerida"), Moneda::deDouble(ut.toDouble()).redondeada(2));
            else
                inserta.asignaNulo(S("ut_sugerida"));
            // posicion is the grid row index, counting skipped rows, so stored positions can have
            // gaps.
            inserta.asigna(S("posicion"), fila); // cuenta todos los renglones
            inserta.asigna(S("inc"), t.valorEn(fila, cInc).toBool() ? S("S") : S("N"));
            inserta.ejecuta();
            if (conReglas)
                reglas.append({int(id), ReglaDeFila(t, fila)});
        }
    }
    // Las reglas van en la misma transacción; una base sin su tabla guarda como antes
    if (conReglas && ReglasListas::HayTabla(bd, trans))
        ReglasListas::Reemplaza(bd, trans, reglas);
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
    // The rule fields are added before the model is built on the shared table, so the model can
    // show them.
    AseguraCamposRegla(datos.mCmpPrecios);
    m_grid = new QTableView(this);
    m_modelo = new MemTableModelo(&datos.mCmpPrecios, this);
    m_grid->setModel(m_modelo);
    // Delegate column indexes follow the column order in ponEditable: 0 is the list, 4 the ending,
    // 5 the rounding and 6 the margin.
    m_grid->setItemDelegateForColumn(0, new DelegadoLista(datos.mPreciosEmpresa, this));
    QList<QPair<QString, QVariant>> terminaciones, redondeos;
    for (CalculoPrecios::Terminacion t : ReglasListas::Terminaciones()) {
        const QVariant v = ReglasListas::ValorTerminacion(t);
        // An invalid rule value is mapped to -1 so it has usable combo data; DelegadoOpciones
        // turns it back into null.
        terminaciones.append({ReglasListas::TextoTerminacion(t), v.isValid() ? v : QVariant(-1)});
    }
    for (CalculoPrecios::Redondeo r : ReglasListas::Redondeos())
        redondeos.append({ReglasListas::TextoRedondeo(r), ReglasListas::LetraRedondeo(r)});
    m_grid->setItemDelegateForColumn(4, new DelegadoOpciones(terminaciones, this));
    m_grid->setItemDelegateForColumn(5, new DelegadoOpciones(redondeos, this));
    m_grid->setItemDelegateForColumn(6, new DelegadoMargen(this));
    // The filter handles Enter navigation and creates a first row when focus enters an empty grid.
    m_grid->installEventFilter(this);
    lay->addWidget(m_grid);
    // Starts read-only. m_hayReglas is still false here, so the rule columns stay hidden until
    // FormShow checks the database.
    ponEditable(false);
    resize(830, 340);

    connect(m_bSaveClose, &QToolButton::clicked, this, [this] { bSaveCloseClick(); });
    connect(m_bEdit, &QToolButton::clicked, this, [this] { bEditClick(); });
}

TfListas_config::~TfListas_config() = default;

void TfListas_config::ponEditable(bool si)
{
    const MemTable &listas = m_s.datos().mPreciosEmpresa;
    const MemTable *pl = &listas;
    // Shows the list name for a stored id, or the raw id text when it is not found. It scans the
    // ERP table on every call.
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
                           {kInc, S("Aumentar ✓"), true, {}},
                           {CamposRegla::Terminacion, S("Terminación"), si, FormatoTerminacion},
                           {CamposRegla::Redondeo, S("Redondeo"), si, FormatoRedondeo},
                           {CamposRegla::MargenMinimo, S("Margen mín. %"), si, FormatoMargen}});
    m_grid->setEditTriggers(si ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    // Las columnas se rehacen: anchos, y las de la regla sólo si la base tiene su tabla
    const int anchos[] = {150, 110, 90, 85, 115, 115, 95};
    for (int i = 0; i < 7; ++i) {
        m_grid->setColumnWidth(i, anchos[i]);
        // Columns 4 to 6 hold the rule and are hidden unless the database has the rule table.
        m_grid->setColumnHidden(i, i >= 4 && !m_hayReglas);
    }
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
        // Sin la tabla de reglas (esquema propio sin actualizar) la ventana es la de siempre
        m_hayReglas = ReglasListas::HayTabla(m_s.fbDatabase, m_s.fbViewTrans);
        // Runs again after m_hayReglas is known, so the rule columns appear or hide while the
        // current edit state is kept.
        ponEditable(enEdicion());
    } catch (const ErrorFb &e) {
        Mensaje(S("Error al leer las listas de precios: \r\r") + e.texto(), S("Error"), MsjError);
    }
}

// aplicada blocks editing whatever the button state.
bool TfListas_config::enEdicion() const { return m_bEdit->isChecked() && !aplicada; }

void TfListas_config::agregaRenglon()
{
    MemTable &t = m_s.datos().mCmpPrecios;
    if (t.estado() != MemTable::Estado::Navegando)
        t.graba();
    // agrega followed by graba posts an empty row at once, then the cursor moves to its list
    // column.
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
    // Forced to checked so a second click cannot turn editing off. An empty table gets one row so
    // there is a cell to edit.
    m_bEdit->setChecked(true); // se queda abajo
    if (m_s.datos().mCmpPrecios.cantidad() == 0)
        agregaRenglon();
    ponEditable(true);
}

void TfListas_config::bSaveCloseClick()
{
    // When not editing, or when aplicada is set, the dialog closes without saving and CambioP
    // stays unchanged.
    if (aplicada || !m_bEdit->isChecked()) {
        accept();
        return;
    }
    try {
        // Clearing the current index closes any open cell editor and commits its value to the
        // model before saving.
        m_grid->setCurrentIndex({}); // termina la edición de la celda
        GuardaListasConfig(m_s.fbDatabase, m_s.datos().mCmpPrecios);
    } catch (const ErrorFb &e) {
        // Nada cambió en la base; la ventana sigue abierta con lo capturado
        Mensaje(S("Error al guardar los precios: \r\r") + e.texto(), S("Error"), MsjError);
        return;
    }
    // Tells the caller that the lists were saved.
    CambioP = true;
    accept();
}

bool TfListas_config::eventFilter(QObject *o, QEvent *e)
{
    // Entering an empty grid in edit mode creates the first row.
    if (o == m_grid && e->type() == QEvent::FocusIn && enEdicion() && m_s.datos().mCmpPrecios.cantidad() == 0)
        agregaRenglon();
    if (o == m_grid && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && enEdicion()) {
            const QModelIndex i = m_grid->currentIndex();
            // Tipos -> Nombre -> Ut.; Terminación -> Redondeo -> Margen mín.; desde las demás, renglón nuevo
            if (i.isValid() && (i.column() < 2 || i.column() == 4 || i.column() == 5)) {
                m_grid->setCurrentIndex(m_modelo->index(i.row(), i.column() + 1));
            } else if (i.isValid()) {
                if (m_modelo->index(i.row(), 0).data(Qt::EditRole).toLongLong() > 0)
                    agregaRenglon();
                else
                    m_grid->setCurrentIndex(m_modelo->index(i.row(), 0));
            }
            // Enter is consumed in edit mode even when there is no valid current cell.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
