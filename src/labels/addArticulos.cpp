/*
 * Holds the article-filter choices shared by the labels and price-change screens, turns them into
 * SQL conditions and parameters, and saves them in the "Etiquetas" section of the local ini file.
 * TfAddArticulos is the dialog that edits these choices. Its constructor restores them with
 * FiltroArticulos::lee and fills the line, warehouse and classifier combos through llenaLista. On
 * Aceptar, Validar copies the combo selections into IDlinea/IDalmacen/IDclasi and saves the
 * filter. Callers then read filtro(), which combines the checkbox states with those ids, and can
 * pass the result to ids() to get the matching article ids.
 */
#include "labels/addArticulos.h"

#include "common/Mensaje.h"
#include "db/fbConsulta.h"
#include "platform/ArchivoIni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Builds a QString from a UTF-8 literal, for SQL text, labels and ini keys.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Every key read and written in this file lives in this section.
const QString kSeccion = QStringLiteral("Etiquetas");
// The same format is used to write dates and to read them first, so saved values read back
// unchanged.
const QString kFormatoFecha = QStringLiteral("dd/MM/yyyy");

// Fecha del archivo de ajustes: dd/MM/yyyy (también acepta la forma ISO)
QDate LeeFecha(const ArchivoIni &ini, const QString &clave, const QDate &omision)
{
    // Tries day/month with leading zeros, then without them, then ISO. Empty or unreadable text
    // falls back to omision.
    const QString t = ini.leeTexto(kSeccion, clave).trimmed();
    QDate d = QDate::fromString(t, kFormatoFecha);
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : omision;
}

} // namespace

// ---------------------------------------------------------------- FiltroArticulos

QString FiltroArticulos::condiciones() const
{
    if (todos)
        return {};
    QStringList c;
    if (ultimos)
        c << S("EXISTS (SELECT 1 FROM precios_articulos p WHERE p.articulo_id = a.articulo_id"
               " AND CAST(p.fecha_hora_ult_modif AS DATE) BETWEEN :fecha1 AND :fecha2)");
    if (clasificadores)
        c << S("EXISTS (SELECT 1 FROM elementos_cat_clasif e"
               " JOIN clasificadores_cat_valores v ON v.valor_clasif_id = e.valor_clasif_id"
               " WHERE e.elemento_id = a.articulo_id AND v.clasificador_id = :clasif)");
    if (linea)
        c << S("a.linea_articulo_id = :linea");
    // Existencia leída como entero mayor que 0: al menos una unidad
    if (almacen)
        c << S("(SELECT EXISTENCIA FROM EXIVAL_ART(a.articulo_id, :alm, CURRENT_DATE, 'N')) >= 1");
    // The predicates are joined with AND, so an article must meet every checked option.
    return c.join(S(" AND "));
}

void FiltroArticulos::asigna(Consulta &q) const
{
    if (todos)
        return;
    if (ultimos) {
        q.asigna(S("fecha1"), inicio);
        q.asigna(S("fecha2"), fin);
    }
    if (clasificadores)
        q.asigna(S("clasif"), qint64(IDclasi));
    if (linea)
        q.asigna(S("linea"), qint64(IDlinea));
    if (almacen)
        q.asigna(S("alm"), qint64(IDalmacen));
}

QList<int> FiltroArticulos::ids(Conexion &base, Transaccion &lectura) const
{
    Consulta q(base, lectura);
    q.agrega(S("SELECT a.articulo_id"));
    q.agrega(S("FROM articulos a"));
    // The whole SQL text is assembled before asigna binds the parameters its conditions name.
    const QString w = condiciones();
    if (!w.isEmpty())
        q.agrega(S("WHERE ") + w);
    q.agrega(S("ORDER BY a.articulo_id"));
    asigna(q);
    QList<int> r;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        r << int(q.campo(0).entero());
    q.cierra();
    return r;
}

FiltroArticulos FiltroArticulos::lee(const QString &rutaIni, const QDate &hoy)
{
    const ArchivoIni ini(rutaIni);
    FiltroArticulos f;
    // lee reads the remembered ids and flags; each missing key takes the default shown.
    f.IDalmacen = ini.leeEntero(kSeccion, S("almacen"), 0);
    f.IDlinea = ini.leeEntero(kSeccion, S("linea"), 0);
    f.Clasificador = ini.leeEntero(kSeccion, S("Clasificador"), 0);
    // The remembered classifier id is copied into IDclasi, but the classifier checkbox is always
    // restored unchecked.
    f.IDclasi = f.Clasificador;
    // Dates that are missing or unreadable default to hoy.
    f.inicio = LeeFecha(ini, S("Finicio"), hoy);
    f.fin = LeeFecha(ini, S("FFinal"), hoy);
    f.ultimos = ini.leeBooleano(kSeccion, S("RB_ultimos"), true);
    f.linea = ini.leeBooleano(kSeccion, S("RB_lineas"), false);
    f.almacen = ini.leeBooleano(kSeccion, S("RB_almacenes"), false);
    f.todos = ini.leeBooleano(kSeccion, S("RB_todos"), false);
    f.clasificadores = false;
    // Un inicio de hace más de un año vuelve a hoy; el fin no queda antes del inicio
    if (f.inicio < hoy.addDays(-365))
        f.inicio = hoy;
    if (f.fin < f.inicio)
        f.fin = f.inicio;
    return f;
}

bool FiltroArticulos::guarda(const QString &rutaIni) const
{
    ArchivoIni ini(rutaIni);
    // Each write is on the left of "&& ok", so it runs even after an earlier one failed. ok ends
    // false if any write failed. Clasificador and the classifier flag are not written.
    bool ok = ini.escribeEntero(kSeccion, S("almacen"), IDalmacen);
    ok = ini.escribeEntero(kSeccion, S("linea"), IDlinea) && ok;
    ok = ini.escribeBooleano(kSeccion, S("RB_ultimos"), ultimos) && ok;
    ok = ini.escribeBooleano(kSeccion, S("RB_lineas"), linea) && ok;
    ok = ini.escribeBooleano(kSeccion, S("RB_almacenes"), almacen) && ok;
    ok = ini.escribeBooleano(kSeccion, S("RB_todos"), todos) && ok;
    ok = ini.escribeTexto(kSeccion, S("Finicio"), inicio.toString(kFormatoFecha)) && ok;
    ok = ini.escribeTexto(kSeccion, S("FFinal"), fin.toString(kFormatoFecha)) && ok;
    return ok;
}

// ---------------------------------------------------------------- TfAddArticulos

TfAddArticulos::TfAddArticulos(Conexion &base, Transaccion &lectura, const QString &rutaIni, bool etiquetas_,
                               QWidget *padre)
    : QDialog(padre), etiquetas(etiquetas_), m_base(base), m_lectura(lectura), m_rutaIni(rutaIni)
{
    setWindowTitle(S("Agregar artículos"));
    // All three lookup tables have the same ID/Nombre shape and are ordered by name, and
    // llenaLista copies them into the combos in that order.
    for (MemTable *t : {&mLineas, &mAlm, &mCla}) {
        t->agregaCampo(S("ID"), TipoCampo::Entero);
        t->agregaCampo(S("Nombre"), TipoCampo::Texto, 50);
        t->ordenaPor(S("Nombre"));
    }

    rUltimos = new QCheckBox(S("Que hayan cambiado de &Precio en el periodo"), this);
    dtpFecIni = new QDateEdit(this);
    dtpFecFin = new QDateEdit(this);
    for (QDateEdit *d : {dtpFecIni, dtpFecFin}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(kFormatoFecha);
    }
    rLinea = new QCheckBox(S("Todos los de la &Línea"), this);
    cLinea = new QComboBox(this);
    cLinea->setPlaceholderText(S(" <Selecicone una linea >"));
    rAlmacen = new QCheckBox(S("Los que tengan &Existencia en el almacén"), this);
    cAlmacen = new QComboBox(this);
    cAlmacen->setPlaceholderText(S("  <Seleccione un almacen>"));
    rClasificadores = new QCheckBox(S("&Clasificadores"), this);
    cClasific = new QComboBox(this);
    cClasific->setPlaceholderText(S("  <Seleccione un clasificador>"));
    rTodos = new QCheckBox(S("&Todos"), this);
    chkCosto = new QCheckBox(S("&Usar costo general"), this);
    edtCosto = new QLineEdit(this);
    // Only digits are accepted, and an empty text is allowed.
    edtCosto->setValidator(new QRegularExpressionValidator(QRegularExpression(S("[0-9]*")), edtCosto));
    bAceptar = new QPushButton(S("&Aceptar"), this);
    bAceptar->setDefault(true);
    bCancelar = new QPushButton(S("&Cancelar"), this);

    auto *g = new QGridLayout;
    g->addWidget(rUltimos, 0, 0, 1, 2);
    auto *fechas = new QHBoxLayout;
    fechas->addWidget(dtpFecIni);
    fechas->addWidget(new QLabel(S("hasta:"), this));
    fechas->addWidget(dtpFecFin);
    g->addLayout(fechas, 1, 0, 1, 2);
    g->addWidget(rLinea, 2, 0);
    g->addWidget(cLinea, 2, 1);
    g->addWidget(rAlmacen, 3, 0);
    g->addWidget(cAlmacen, 3, 1);
    g->addWidget(rClasificadores, 4, 0);
    g->addWidget(cClasific, 4, 1);
    g->addWidget(rTodos, 5, 0);
    g->addWidget(chkCosto, 6, 0);
    g->addWidget(edtCosto, 6, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(bAceptar);
    botones->addWidget(bCancelar);
    auto *vb = new QVBoxLayout(this);
    vb->addLayout(g);
    vb->addLayout(botones);
    // The cost controls are shown only when the price-change screen opens the dialog.
    chkCosto->setVisible(!etiquetas);
    edtCosto->setVisible(!etiquetas);

    connect(rTodos, &QCheckBox::toggled, this, [this](bool marcado) {
        if (!marcado)
            return;
        for (QCheckBox *c : {rUltimos, rLinea, rAlmacen, rClasificadores})
            c->setChecked(false);
    });
    connect(bAceptar, &QPushButton::clicked, this, &TfAddArticulos::aceptar);
    connect(bCancelar, &QPushButton::clicked, this, &QDialog::reject);

    // Lo recordado
    const FiltroArticulos f = FiltroArticulos::lee(m_rutaIni);
    dtpFecIni->setDate(f.inicio);
    dtpFecFin->setDate(f.fin);
    rUltimos->setChecked(f.ultimos);
    rLinea->setChecked(f.linea);
    rAlmacen->setChecked(f.almacen);
    rTodos->setChecked(f.todos);
    // Each combo starts on its remembered id; 0 means nothing is remembered.
    llenaLista(mLineas, cLinea, S("SELECT linea_articulo_id, nombre\nFROM lineas_articulos"), f.IDlinea);
    llenaLista(mCla, cClasific, S("SELECT clasificador_id, nombre\nFROM clasificadores_cat"), f.Clasificador);
    llenaLista(mAlm, cAlmacen, S("SELECT almacen_id, nombre\nFROM almacenes"), f.IDalmacen);
}

TfAddArticulos::~TfAddArticulos() = default;

void TfAddArticulos::llenaLista(MemTable &tabla, QComboBox *combo, const QString &sql, int elegido)
{
    // Closing and reopening drops the rows of any earlier fill before the new query.
    tabla.cierra();
    tabla.abre();
    Consulta q(m_base, m_lectura);
    q.setSql(sql);
    // Change notices are paused while many rows are added and resumed once at the end.
    tabla.suspendeAvisos();
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        tabla.agrega();
        tabla.asigna(S("ID"), q.campo(0).entero());
        tabla.asigna(S("Nombre"), q.campo(1).texto());
        tabla.graba();
    }
    tabla.reanudaAvisos();
    q.cierra();
    combo->clear();
    int indice = -1;
    // Rows are read by index after sorting. Each combo item keeps the id as its data, which
    // Validar reads back.
    for (int i = 0; i < tabla.cantidad(); ++i) {
        const int id = tabla.valorEn(i, S("ID")).toInt();
        combo->addItem(tabla.valorEn(i, S("Nombre")).toString(), id);
        if (elegido != 0 && id == elegido)
            indice = i;
    }
    // Sin lo recordado, el primero
    combo->setCurrentIndex(indice >= 0 ? indice : (combo->count() > 0 ? 0 : -1));
}

bool TfAddArticulos::usarCosto() const
{
    return chkCosto->isChecked();
}

QString TfAddArticulos::costoGeneral() const
{
    return edtCosto->text();
}

FiltroArticulos TfAddArticulos::filtro() const
{
    FiltroArticulos f;
    // Checkbox states are read live. The ids come from the members that Validar sets, so before
    // Validar runs they are 0.
    f.ultimos = rUltimos->isChecked();
    f.linea = rLinea->isChecked();
    f.almacen = rAlmacen->isChecked();
    f.clasificadores = rClasificadores->isChecked();
    f.todos = rTodos->isChecked();
    f.inicio = dtpFecIni->date();
    f.fin = dtpFecFin->date();
    f.IDlinea = IDlinea;
    f.IDalmacen = IDalmacen;
    f.IDclasi = IDclasi;
    return f;
}

bool TfAddArticulos::Validar()
{
    // Starts as valid; any checked filter that has no selection turns it false.
    cargarart = true;
    struct
    {
        QCheckBox *marca;
        QComboBox *lista;
        const char *mensaje;
        int *id;
    } filtros[] = {
        {rLinea, cLinea, "Debé seleccionar un línea.", &IDlinea},
        {rAlmacen, cAlmacen, "Debé seleccionar un almacén.", &IDalmacen},
        {rClasificadores, cClasific, "Deé seleccionar un clasificador.", &IDclasi},
    };
    for (const auto &f : filtros) {
        *f.id = f.lista->currentIndex() >= 0 ? f.lista->currentData().toInt() : 0;
        if (f.marca->isChecked() && f.lista->currentIndex() < 0) {
            Mensaje(S(f.mensaje), TituloAviso(), MsjInformacion);
            f.lista->setFocus();
            cargarart = false;
        }
    }
    // The filter is saved only when every checked filter has a selection and at least one box is
    // checked.
    if (cargarart && filtro().algunoMarcado())
        filtro().guarda(m_rutaIni);
    return cargarart;
}

void TfAddArticulos::aceptar()
{
    // accept() follows whatever Validar returns; the outcome is left in cargarart for the caller
    // to read.
    Validar();
    accept();
}
