/*
 * Loads and saves the label-printing settings kept under the "Etiquetas" settings folder. carga
 * starts both transactions and reads price lists, key roles, currencies, stores and article
 * attributes from the database into string lists and in-memory lookup tables. It then builds a
 * ValoresConfigura from the stored settings, using defaults for blank values. valida checks a
 * ValoresConfigura and mensaje turns the result into user text. guarda writes every setting and
 * the tlv_cmp_precios rows through one transaction, so it relies on the id lists (tListaPrecios,
 * tListaClaves, tCamposPart) filled by a previous carga to turn check marks back into ids.
 */
#include "config/AjustesEtiquetas.h"

#include "common/Util.h"
#include "db/Registro.h"
#include "db/datos.h"
#include "db/fbError.h"
#include "db/fbConsulta.h"
#include "db/fbTransaccion.h"
#include "platform/ArchivoIni.h"

#include <QFileInfo>

#include <optional>

namespace {

// kCarpeta is the settings folder used by every lee/escribe call; kSeccionIni is the INI section
// whose list entries guarda blanks out.
const QString kCarpeta = QStringLiteral("Etiquetas");
const QString kSeccionIni = QStringLiteral("Etiquetas");

// "S"/"N" encoding for every yes/no setting and for the inc column; carga treats only "S" as true.
QString siNo(bool valor)
{
    return valor ? QStringLiteral("S") : QStringLiteral("N");
}

// Valor leído o el de omisión si está en blanco
QString oOmision(const QString &valor, const QString &omision)
{
    // Unlike siVacio, anything EstaVacio considers blank takes the default, not just the empty
    // string.
    return EstaVacio(valor) ? omision : valor;
}

// Valor vacío o el de omisión si no hay nada
QString siVacio(const QString &valor, const QString &omision)
{
    // Only a truly empty string takes the default; a value that EstaVacio would call blank is kept
    // as read.
    return valor.isEmpty() ? omision : valor;
}

// Marca la entrada cuyo id es 'id' (si está)
void marcaId(QList<bool> &marcas, const QStringList &ids, qint64 id)
{
    // Ids below 1, which idDeAjuste returns for unusable input, mark nothing. The id is matched as
    // decimal text, so id 7 marks the entry "7"; an id not in the list is ignored.
    if (id < 1)
        return;
    const int i = int(ids.indexOf(QString::number(id)));
    if (i >= 0)
        marcas[i] = true;
}

} // namespace

AjustesEtiquetas::AjustesEtiquetas(Conexion &base, Transaccion &lectura, Transaccion &actualizacion,
                                   RegistroAjustes &registro, Tfdatos &datos, QString rutaIni)
    : m_base(base)
    , m_lectura(lectura)
    , m_actualizacion(actualizacion)
    , m_registro(registro)
    , m_datos(datos)
    , m_rutaIni(std::move(rutaIni))
{
    // Each lookup table has an integer id at index 0 and a name at index 1, which copiaBusqueda
    // and llenaBusqueda assign by position. They are opened here so carga can close and reopen
    // them.
    mMonedas.agregaCampo(QStringLiteral("moneda_id"), TipoCampo::Entero);
    mMonedas.agregaCampo(QStringLiteral("Nombre"), TipoCampo::Texto, 50);
    mRoles.agregaCampo(QStringLiteral("ID"), TipoCampo::Entero);
    mRoles.agregaCampo(QStringLiteral("Nombre"), TipoCampo::Texto, 50);
    mRolalt.agregaCampo(QStringLiteral("ID"), TipoCampo::Entero);
    mRolalt.agregaCampo(QStringLiteral("Nombre"), TipoCampo::Texto, 100);
    mAlm.agregaCampo(QStringLiteral("ID"), TipoCampo::Entero);
    mAlm.agregaCampo(QStringLiteral("Nombre"), TipoCampo::Texto, 50);
    mPrecio.agregaCampo(QStringLiteral("ID"), TipoCampo::Entero);
    mPrecio.agregaCampo(QStringLiteral("Nombre"), TipoCampo::Texto, 35);
    for (MemTable *t : {&mMonedas, &mRoles, &mRolalt, &mAlm, &mPrecio})
        t->abre();
}

AjustesEtiquetas::~AjustesEtiquetas() = default;

// For example, " 12 " gives 12, while "abc", "0" or "-3" give 0, which marcaId ignores.
qint64 AjustesEtiquetas::idDeAjuste(const QString &valor)
{
    // Un valor que no es número no marca nada (antes impedía abrir la ventana)
    bool ok = false;
    const qint64 n = QuitaBlancos(valor).toLongLong(&ok);
    return ok && n >= 1 ? n : 0;
}

QString AjustesEtiquetas::lee(const QString &clave)
{
    return m_registro.lee(kCarpeta, clave);
}

// Inside guarda, m_escritor points at the writer bound to the save transaction, and alEscribir
// receives the running count 1, 2, 3 and so on. Outside guarda, writes go straight to m_registro
// and no callback fires.
void AjustesEtiquetas::escribe(const QString &clave, const QString &valor)
{
    (m_escritor ? *m_escritor : m_registro).escribe(kCarpeta, clave, valor);
    if (m_escritor && alEscribir)
        alEscribir(++m_escritos);
}

// Appends without clearing, so callers clear both lists first. Ids are stored as decimal text to
// match the lookups in marcaId.
void AjustesEtiquetas::idsYNombres(const QString &sql, QStringList &ids, QStringList &nombres)
{
    Consulta q(m_base, m_lectura);
    q.setSql(sql);
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        ids << QString::number(q.campo(0).entero());
        nombres << q.campo(1).texto();
    }
}

// Rebuilds destino from the first two columns of origen without querying. Notifications stay
// suspended while filling and resume before moving to the first row.
void AjustesEtiquetas::copiaBusqueda(const MemTable &origen, MemTable &destino)
{
    destino.cierra();
    destino.abre();
    destino.suspendeAvisos();
    for (int f = 0; f < origen.cantidad(); ++f) {
        destino.agrega();
        destino.asigna(0, origen.valorEn(f, 0));
        destino.asigna(1, origen.valorEn(f, 1));
        destino.graba();
    }
    destino.reanudaAvisos();
    destino.primero();
}

// If the query throws, notifications are resumed before rethrowing, so the table is not left
// silenced.
void AjustesEtiquetas::llenaBusqueda(MemTable &tabla, const QString &sql)
{
    tabla.cierra();
    tabla.abre();
    Consulta q(m_base, m_lectura);
    q.setSql(sql);
    tabla.suspendeAvisos();
    try {
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            tabla.agrega();
            tabla.asigna(0, q.campo(0).entero());
            tabla.asigna(1, q.campo(1).texto());
            tabla.graba();
        }
    } catch (...) {
        tabla.reanudaAvisos();
        throw;
    }
    tabla.reanudaAvisos();
    q.cierra();
    tabla.primero();
}

// Any pending edit in mCmpPrecios is cancelled before the reload, which discards unsaved changes.
// Rows come ordered by ut_sugerida (column 3). A null ut_sugerida stays a null QVariant instead of
// becoming 0.
void AjustesEtiquetas::cargaListasCaptura()
{
    MemTable &t = m_datos.mCmpPrecios;
    if (t.estado() != MemTable::Estado::Navegando)
        t.cancela();
    t.cierra();
    t.abre();
    Consulta q(m_base, m_lectura);
    q.agrega(QStringLiteral("SELECT precio_empresa_id, nombre, ut_sugerida, posicion, inc"));
    q.agrega(QStringLiteral("FROM tlv_cmp_precios"));
    q.agrega(QStringLiteral("ORDER BY 3"));
    t.suspendeAvisos();
    try {
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            t.agrega();
            t.asigna(QStringLiteral("precio_empresa_id"), q.campo(0).entero());
            t.asigna(QStringLiteral("nombre"), q.campo(1).texto());
            t.asigna(QStringLiteral("ut_sugerida"), q.campo(2).esNulo() ? QVariant() : QVariant(q.campo(2).real()));
            // The in-memory field is "Inc", while the column is "inc"; guardaListasCaptura reads
            // it back under "Inc".
            t.asigna(QStringLiteral("Inc"), q.campo(4).texto() == QLatin1String("S"));
            t.graba();
        }
    } catch (...) {
        t.reanudaAvisos();
        throw;
    }
    t.reanudaAvisos();
    q.cierra();
    t.primero();
}

// Both transactions are started before any query. The id lists must be filled before the stored
// marks are read, because marcaId looks ids up in them.
ValoresConfigura AjustesEtiquetas::carga()
{
    ValoresConfigura v;
    m_actualizacion.inicia();
    m_lectura.inicia();

    // Listas de precios, roles de clave y monedas
    nombresPrecios.clear();
    tListaPrecios.clear();
    precioLista.clear();
    {
        Consulta q(m_base, m_lectura);
        q.agrega(QStringLiteral("SELECT precio_empresa_id, nombre, id_interno"));
        q.agrega(QStringLiteral("FROM precios_empresa"));
        q.agrega(QStringLiteral("ORDER BY nombre"));
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            const QString id = QString::number(q.campo(0).entero());
            nombresPrecios << q.campo(1).texto();
            tListaPrecios << id;
            // The list whose id_interno is "L" becomes the fallback selection for listaprecios; if
            // several match, the last one read wins.
            if (q.campo(2).texto() == QLatin1String("L"))
                precioLista = id;
        }
    }
    nombresClaves.clear();
    tListaClaves.clear();
    idsYNombres(QStringLiteral("SELECT ROL_CLAVE_ART_ID, nombre\nFROM ROLES_CLAVES_ARTICULOS\nORDER BY nombre"),
                tListaClaves, nombresClaves);
    // Stays "-1" when no currency is flagged as local; it is the default for moneda1.
    monedaLocal = QStringLiteral("-1");
    mMonedas.cierra();
    mMonedas.abre();
    {
        Consulta q(m_base, m_lectura);
        q.agrega(QStringLiteral("SELECT moneda_id, nombre, es_moneda_local"));
        q.agrega(QStringLiteral("FROM monedas"));
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            mMonedas.agrega();
            mMonedas.asigna(0, q.campo(0).entero());
            mMonedas.asigna(1, q.campo(1).texto());
            mMonedas.graba();
            if (q.campo(2).texto() == QLatin1String("S"))
                monedaLocal = QString::number(q.campo(0).entero());
        }
        mMonedas.primero();
    }

    // Columnas de las hojas de cálculo
    v.excelClave = siVacio(lee(QStringLiteral("ImpExcelClaveStr")), QStringLiteral("A"));
    v.excelNombre = siVacio(lee(QStringLiteral("ImpExcelNombreStr")), QStringLiteral("B"));
    v.excelUnidades = siVacio(lee(QStringLiteral("ImpExcelUnidadesStr")), QStringLiteral("C"));
    v.excelRenglon = siVacio(lee(QStringLiteral("ImpExcelRenglon")), OmisionEtiquetas::kRenglon);
    v.excelClaveCP = siVacio(lee(QStringLiteral("ImpExcelClaveStrCP")), QStringLiteral("A"));
    v.excelCostoCP = siVacio(lee(QStringLiteral("ImpExcelCostoStrCP")), QStringLiteral("B"));
    v.excelRenglonCP = siVacio(lee(QStringLiteral("ImpExcelRenglonCP")), OmisionEtiquetas::kRenglon);

    v.promo = lee(QStringLiteral("Precio promo")) == QLatin1String("S");

    // Roles de clave y almacenes
    const QString sqlRoles = QStringLiteral("SELECT rol_clave_art_id, nombre\nFROM roles_claves_articulos");
    llenaBusqueda(mRoles, sqlRoles);
    v.rolClave = lee(QStringLiteral("Rol_clave_etiquetas"));
    // mRolalt offers the same choices as mRoles, copied row by row.
    copiaBusqueda(mRoles, mRolalt); // la misma lista: sin volver a consultar
    v.rolAlterna = lee(QStringLiteral("Rol_clave_alterna"));
    llenaBusqueda(mAlm, QStringLiteral("SELECT almacen_id, nombre\nFROM almacenes\nORDER BY nombre"));
    v.almacenLoc = lee(QStringLiteral("AlmacenLocalizacion"));

    // Campos particulares: el número de cada ajuste es el lugar del atributo
    nombresCampos.clear();
    tCamposPart.clear();
    idsYNombres(QStringLiteral("SELECT atributo_id, nombre\nFROM atributos\nWHERE clave_objeto = 'ARTICULOS'\n"
                               "ORDER by nombre"),
                tCamposPart, nombresCampos);
    // Each CampoPartEtiquetaN value is an attribute id, and the mark goes wherever that id sits in
    // tCamposPart. With ids ["4","9"], CampoPartEtiqueta2="9" marks index 1. A repeated id marks
    // the same entry only once.
    v.camposPart = QList<bool>(tCamposPart.size(), false);
    for (int i = 1; i <= tCamposPart.size(); ++i)
        marcaId(v.camposPart, tCamposPart, idDeAjuste(lee(QStringLiteral("CampoPartEtiqueta%1").arg(i))));

    // Programas
    v.exePtcomm = oOmision(lee(QStringLiteral("exe_ptcomm")), OmisionEtiquetas::kExePtcomm);
    v.com = oOmision(lee(QStringLiteral("com")), OmisionEtiquetas::kCom);
    v.ptAddress = oOmision(lee(QStringLiteral("pt_address")), OmisionEtiquetas::kDireccion);
    v.barTenderExe = lee(QStringLiteral("BarTenderExe"));
    // A blank BarTender path stays empty; no default program is assumed.
    if (EstaVacio(v.barTenderExe))
        v.barTenderExe.clear();
    v.barTenderParams = oOmision(lee(QStringLiteral("BarTenderParams")), OmisionEtiquetas::kBarTenderParams);
    v.barTenderText = oOmision(lee(QStringLiteral("BarTenderText")), OmisionEtiquetas::kBarTenderText);
    v.carpetaFormatos = oOmision(lee(QStringLiteral("CarpetaFormatos")), OmisionEtiquetas::kCarpetaFormatos);

    // Sí/no: un valor en blanco deja la casilla como está (sin marca)
    struct SiNo
    {
        const char *clave;
        bool *destino;
    };
    const SiNo casillas[] = {
        {"SeleccionarPrecio", &v.seleccionarPrecio}, {"SeleccionarClave", &v.seleccionarClave},
        {"ModificaPrecio", &v.modificaPrecio},       {"ModifP1", &v.modifP1},
        {"DescArtsCostoCero", &v.descArtsCostoCero}, {"UsarMarckup", &v.usarMarckup},
        {"AumentarMarckup", &v.aumentarMarckup},     {"DisminuirMarckup", &v.disminuirMarckup},
        {"ActualizarMarckup", &v.actualizarMarckup},
    };
    // Only keys with a non-blank stored value overwrite the flag; the others keep the value
    // ValoresConfigura already holds.
    for (const SiNo &c : casillas) {
        const QString valor = lee(QString::fromLatin1(c.clave));
        if (!EstaVacio(valor))
            *c.destino = valor == QLatin1String("S");
    }
    const QString impresion = lee(QStringLiteral("Impresion"));
    v.impresion.clear();
    // Only "C" or "B" are accepted; any other stored value leaves impresion empty.
    if (impresion == QLatin1String("C") || impresion == QLatin1String("B"))
        v.impresion = impresion;
    if (v.impresion == QLatin1String("C")) {
        // Impresión directa: los campos de BarTender quedan vacíos
        v.barTenderExe.clear();
        v.barTenderParams.clear();
        v.barTenderText.clear();
        v.carpetaFormatos.clear();
    }

    // Listas de precios y roles elegidos
    v.listaPrecios = QList<bool>(tListaPrecios.size(), false);
    for (int j = 1; j <= tListaPrecios.size(); ++j)
        marcaId(v.listaPrecios, tListaPrecios, idDeAjuste(lee(QStringLiteral("listaprecios%1").arg(j))));
    // When no saved listaprecios entry matches a current list, the "L" list found above is
    // selected instead.
    if (!v.listaPrecios.contains(true) && !precioLista.isEmpty())
        marcaId(v.listaPrecios, tListaPrecios, precioLista.toLongLong());
    v.listaClaves = QList<bool>(tListaClaves.size(), false);
    for (int k = 1; k <= tListaClaves.size(); ++k)
        marcaId(v.listaClaves, tListaClaves, idDeAjuste(lee(QStringLiteral("listaClaves%1").arg(k))));

    v.moneda1 = lee(QStringLiteral("moneda1"));
    if (EstaVacio(v.moneda1))
        v.moneda1 = monedaLocal;

    const QString folio = lee(QStringLiteral("FolioCambioPrecios"));
    // A blank folio is kept as read; otherwise it is normalised by FolioNormal. guarda writes it
    // back padded with FolioRelleno to 9.
    v.folio = EstaVacio(folio) ? folio : FolioNormal(folio);

    // Listas de precios a capturar
    m_datos.ponBase(m_base, m_lectura);
    m_datos.precios_empresa();
    llenaBusqueda(mPrecio, QStringLiteral("SELECT precio_empresa_id, nombre\nFROM precios_empresa\nORDER BY 2"));
    cargaListasCaptura();
    return v;
}

// Returns the first failure in this order. The ptComm path is checked only when not blank. At
// least one price list and one key must be marked. Using markup requires raising or lowering it.
AjustesEtiquetas::Falla AjustesEtiquetas::valida(const ValoresConfigura &v)
{
    if (!EstaVacio(v.exePtcomm) && !QFileInfo(v.exePtcomm).isFile())
        return Falla::ExePtcomm;
    if (!v.listaPrecios.contains(true))
        return Falla::SinPrecio;
    if (!v.listaClaves.contains(true))
        return Falla::SinClave;
    if (v.usarMarckup && !v.aumentarMarckup && !v.disminuirMarckup)
        return Falla::Markup;
    return Falla::Ninguna;
}

// Falla::Ninguna gives an empty string.
QString AjustesEtiquetas::mensaje(Falla falla)
{
    switch (falla) {
    case Falla::ExePtcomm:
        return QStringLiteral("Indique un archivo válido para el programa ptComm");
    case Falla::SinPrecio:
        return QStringLiteral("Seleccione una lista de precios");
    case Falla::SinClave:
        return QStringLiteral("Seleccione una clave");
    case Falla::Markup:
        return QStringLiteral("Seleccione si aumentar o disminuir el Markup.");
    case Falla::Ninguna:
        break;
    }
    return {};
}

// With a null argument, a local Transaccion and GuardaTransaccion are created and confirmed at the
// end. With the caller's transaction nothing is confirmed here; the caller decides. If a statement
// throws, confirma is not reached.
void AjustesEtiquetas::guardaListasCaptura(Transaccion *enTransaccion)
{
    // Transacción propia (o la del guardado completo): se confirma entera o se deshace entera,
    // sin tocar lo pendiente de otros
    std::optional<Transaccion> propia;
    std::optional<GuardaTransaccion> guarda;
    if (!enTransaccion) {
        enTransaccion = &propia.emplace(m_base);
        guarda.emplace(*enTransaccion);
    }
    Transaccion &trans = *enTransaccion;
    Consulta borra(m_base, trans);
    // The table is replaced wholesale: every row is deleted, then the current rows are inserted
    // again.
    borra.setSql(QStringLiteral("DELETE FROM tlv_cmp_precios"));
    borra.ejecuta();
    Consulta inserta(m_base, trans);
    inserta.agrega(QStringLiteral("INSERT INTO tlv_cmp_precios"));
    inserta.agrega(QStringLiteral("(precio_empresa_id, nombre, ut_sugerida, posicion, inc)"));
    inserta.agrega(QStringLiteral("VALUES (:precio_empresa_id, :nombre, :ut_sugerida, :posicion, :inc)"));
    inserta.prepara();

    MemTable &t = m_datos.mCmpPrecios;
    // A row still being edited is posted first so it is included in the save.
    if (t.estado() != MemTable::Estado::Navegando)
        t.graba();
    const int cId = t.indiceCampo(QStringLiteral("precio_empresa_id"));
    const int cNombre = t.indiceCampo(QStringLiteral("nombre"));
    const int cUt = t.indiceCampo(QStringLiteral("ut_sugerida"));
    const int cInc = t.indiceCampo(QStringLiteral("Inc"));
    // posicion is renumbered from 0 over the saved rows only. Rows with a blank name are skipped
    // without using a number, so rows A, "", B get positions 0 and 1.
    int posicion = 0;
    for (int fila = 0; fila < t.cantidad(); ++fila) {
        const QString nombre = t.valorEn(fila, cNombre).toString();
        if (EstaVacio(nombre))
            continue;
        inserta.asigna(QStringLiteral("precio_empresa_id"), t.valorEn(fila, cId));
        inserta.asigna(QStringLiteral("nombre"), nombre);
        inserta.asigna(QStringLiteral("ut_sugerida"), t.valorEn(fila, cUt));
        inserta.asigna(QStringLiteral("posicion"), posicion);
        inserta.asigna(QStringLiteral("inc"), siNo(t.valorEn(fila, cInc).toBool()));
        inserta.ejecuta();
        ++posicion;
    }
    if (guarda)
        guarda->confirma();
}

// Returns false and fills errorPrecios when saving the capture lists throws ErrorFb; confirma is
// then never reached. A failed INI write only records the INI path in m_errorIni and does not stop
// the save.
bool AjustesEtiquetas::guarda(const ValoresConfigura &v, QString *errorPrecios)
{
    m_errorIni.clear();
    // Una sola transacción para los ajustes y las listas: un corte a la mitad no deja la
    // configuración de la empresa a medias
    Transaccion trans(m_base);
    GuardaTransaccion guardaTrans(trans);
    CacheRegistro cache;
    RegistroAjustes escritor(m_base, trans, cache, false);
    m_escritor = &escritor;
    m_escritos = 0;
    // Suelta clears m_escritor on every exit, including the early return and exceptions, so later
    // escribe calls never use the destroyed local writer.
    struct Suelta
    {
        RegistroAjustes *&p;
        ~Suelta() { p = nullptr; }
    } suelta{m_escritor};

    escribe(QStringLiteral("exe_ptcomm"), v.exePtcomm);
    escribe(QStringLiteral("com"), v.com);
    escribe(QStringLiteral("pt_address"), v.ptAddress);

    // Listas elegidas: primero se vacían todas (también en el INI), luego 1, 2, ... sin huecos
    ArchivoIni ini(m_rutaIni);
    // With ids ["3","5","8"] and marks [false,true,true], prefix1..3 are blanked, then prefix1="5"
    // and prefix2="8". Only the settings entries are refilled; the INI entries stay empty.
    auto guardaMarcas = [&](const QString &prefijo, const QStringList &ids, const QList<bool> &marcas) {
        for (int p = 1; p <= ids.size(); ++p) {
            const QString clave = prefijo + QString::number(p);
            if (!ini.escribeTexto(kSeccionIni, clave, QString()))
                m_errorIni = m_rutaIni;
            escribe(clave, QString());
        }
        int p = 0;
        for (int i = 0; i < ids.size() && i < marcas.size(); ++i)
            if (marcas[i])
                escribe(prefijo + QString::number(++p), ids[i]);
    };
    guardaMarcas(QStringLiteral("listaprecios"), tListaPrecios, v.listaPrecios);
    guardaMarcas(QStringLiteral("listaClaves"), tListaClaves, v.listaClaves);

    escribe(QStringLiteral("moneda1"), v.moneda1);
    escribe(QStringLiteral("SeleccionarPrecio"), siNo(v.seleccionarPrecio));
    escribe(QStringLiteral("SeleccionarClave"), siNo(v.seleccionarClave));
    escribe(QStringLiteral("ModificaPrecio"), siNo(v.modificaPrecio));
    escribe(QStringLiteral("FolioCambioPrecios"), FolioRelleno(v.folio, 9));
    escribe(QStringLiteral("BarTenderExe"), v.barTenderExe);
    escribe(QStringLiteral("BarTenderParams"), v.barTenderParams);
    escribe(QStringLiteral("BarTenderText"), v.barTenderText);
    escribe(QStringLiteral("CarpetaFormatos"), v.carpetaFormatos);
    // Impresion is always written as "C", whatever v.impresion holds, so the next carga clears the
    // BarTender fields it read.
    escribe(QStringLiteral("Impresion"), QStringLiteral("C"));
    escribe(QStringLiteral("ModifP1"), siNo(v.modifP1));

    try {
        guardaListasCaptura(&trans);
    } catch (const ErrorFb &e) {
        if (errorPrecios)
            *errorPrecios = e.texto();
        return false;
    }

    escribe(QStringLiteral("ImpExcelClaveStr"), v.excelClave);
    escribe(QStringLiteral("ImpExcelNombreStr"), v.excelNombre);
    escribe(QStringLiteral("ImpExcelUnidadesStr"), v.excelUnidades);
    escribe(QStringLiteral("ImpExcelRenglon"), v.excelRenglon);
    escribe(QStringLiteral("Rol_clave_etiquetas"), v.rolClave);
    escribe(QStringLiteral("Rol_clave_alterna"), v.rolAlterna);
    escribe(QStringLiteral("AlmacenLocalizacion"), v.almacenLoc);
    escribe(QStringLiteral("ImpExcelClaveStrCP"), v.excelClaveCP);
    escribe(QStringLiteral("ImpExcelCostoStrCP"), v.excelCostoCP);
    escribe(QStringLiteral("ImpExcelRenglonCP"), v.excelRenglonCP);
    escribe(QStringLiteral("Precio promo"), siNo(v.promo));

    // Positions are kept here: entry p gets the id at index p-1 when marked, otherwise an empty
    // value.
    for (int p = 1; p <= tCamposPart.size(); ++p) {
        const bool marcado = p <= v.camposPart.size() && v.camposPart[p - 1];
        escribe(QStringLiteral("CampoPartEtiqueta%1").arg(p), marcado ? tCamposPart[p - 1] : QString());
    }

    escribe(QStringLiteral("DescArtsCostoCero"), siNo(v.descArtsCostoCero));
    escribe(QStringLiteral("UsarMarckup"), siNo(v.usarMarckup));
    escribe(QStringLiteral("AumentarMarckup"), siNo(v.aumentarMarckup));
    escribe(QStringLiteral("DisminuirMarckup"), siNo(v.disminuirMarckup));
    escribe(QStringLiteral("ActualizarMarckup"), siNo(v.actualizarMarckup));
    // Only at this point does the whole save (settings plus capture lists) become permanent.
    guardaTrans.confirma();
    return true;
}
