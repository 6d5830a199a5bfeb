/*
 * Holds the user-facing actions of a price-change document: apply, cancel, delete, print labels,
 * revert and format history. Each action first checks the document's status and asks for
 * confirmation. It then calls the database-side operations (AplicaPrecios, CancelaDocumento,
 * EliminaDocumento) and turns every ResultadoCambio into a message. On success a document is set
 * to Cerrando. Database errors arrive as ErrorFb and validation or save errors as ErrorDocumento,
 * and both are caught here and shown. Printing goes either to a CSV text file for the label
 * program or to an in-memory table fed to the form-printing dialog. Reverting builds and saves a
 * new document from the audited earlier prices.
 */
#include "prices/AccionesCambio.h"

#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/MemTable.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "labels/AjustesEtiquetas.h"
#include "labels/BarTender.h"
#include "labels/ImprimirForma.h"
#include "labels/col_Cenefa.h"
#include "prices/DocumentoPrecios.h"
#include "report/FuenteDatos.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QSysInfo>

namespace {

// Converts UTF-8 literals so the accented Spanish texts keep their characters.
QString S(const char *t) { return QString::fromUtf8(t); }

// Reloj de arena mientras vive
struct Espera
{
    // The override cursor is stacked, and the destructor pops exactly the one pushed here. Copying
    // is deleted, so each push has exactly one pop.
    Espera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Espera() { QApplication::restoreOverrideCursor(); }
    Espera(const Espera &) = delete;
    Espera &operator=(const Espera &) = delete;
};

QString TituloError() { return S("Error"); }
const QString kErrorAplicar = QStringLiteral("Error al aplicar los precios en microsip: \r\r");

QString TextoEnUso()
{
    return S("Otra estación está guardando, aplicando o cancelando este documento en este momento. "
             "Inténtelo de nuevo en unos segundos.");
}

// Collects what AplicaPrecios needs: user, station host name and markup settings from the
// document.
OpcionesAplica OpcionesDe(Sesion &s, DocumentoPrecios &doc)
{
    OpcionesAplica op;
    op.usuario = s.UsuarioActual;
    op.estacion = QSysInfo::machineHostName();
    op.actualizaMarkup = doc.ajustes().actMarkup;
    op.modoMarkup = doc.ajustes().markup;
    op.aumentaMarkup = doc.ajustes().aumentarMarkup;
    // La ventana sigue viva mientras el servidor escribe cada tramo
    op.alPaso = [](int) { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    return op;
}

// Tras aplicar: ofrece imprimir ya las etiquetas de los artículos del documento (sus renglones
// marcados, con sus etiquetas), en la ventana de etiquetas si el usuario puede abrirla
void OfreceEtiquetas(DocumentoPrecios &doc)
{
    if (!PuedeAbrirEtiquetas())
        return;
    MemTable &t = doc.mCamb();
    t.quitaFiltro(); // se aplicaron todos los marcados, también los que la búsqueda ocultaba; el editor se cierra
    // indiceCampo gives -1 for a missing column. Without Seleccionado every row counts, and
    // without Cant each article gets one label.
    const int cId = t.indiceCampo(S("Articulo_id")), cSel = t.indiceCampo(S("Seleccionado")),
              cCant = t.indiceCampo(S("Cant"));
    QList<PedidoArticulo> pedidos;
    for (int i = 0; i < t.cantidad(); ++i) {
        if (cSel >= 0 && !t.valorEn(i, cSel).toBool())
            continue;
        const int id = t.valorEn(i, cId).toInt();
        const int cant = cCant >= 0 ? t.valorEn(i, cCant).toInt() : 1;
        // Rows with no valid article id are skipped. Quantities are clamped to 1–9999, so a Cant
        // of 0 still asks for one label.
        if (id > 0)
            pedidos.append({id, qBound(1, cant, 9999), t.valorEn(i, S("Clave")).toString()});
    }
    if (pedidos.isEmpty())
        return;
    const QString pregunta = pedidos.size() == 1
                                 ? S("¿Desea imprimir ahora la etiqueta del artículo con el precio nuevo?")
                                 : S("¿Desea imprimir ahora las etiquetas de los %1 artículos con su precio nuevo?")
                                       .arg(pedidos.size());
    if (Mensaje(pregunta, S("Imprimir etiquetas"), MsjPregunta) == IDYES)
        AbreEtiquetasConArticulos(pedidos);
}

} // namespace

// Lists at most maximo entries, then a count of the rest. With 12 entries and maximo 10, ten lines
// are followed by "... y 2 más". Missing names fall back to the article or list id.
QString TextoInvalidos(const std::vector<PrecioInvalido> &invalidos, int maximo)
{
    QStringList l;
    int n = 0;
    for (const PrecioInvalido &p : invalidos) {
        if (n++ == maximo) {
            l << S("... y %1 más").arg(int(invalidos.size()) - maximo);
            break;
        }
        // An absent price is shown as "sin precio" instead of a number.
        const QString precio = p.precio ? TextoGeneral(*p.precio) : S("sin precio");
        l << S("%1 (%2): %3").arg(p.articulo.isEmpty() ? S("artículo %1").arg(p.articuloId) : p.articulo,
                                   p.lista.isEmpty() ? S("lista %1").arg(p.listaId) : p.lista, precio);
    }
    return l.join(S("\r\n"));
}

// Same cut-off rule as TextoInvalidos; margins and minimums are shown with two decimals.
QString ListaBajoMargen(const std::vector<PrecioBajoMargen> &precios, int maximo)
{
    QStringList l;
    int n = 0;
    for (const PrecioBajoMargen &p : precios) {
        if (n++ == maximo) {
            l << S("... y %1 más").arg(int(precios.size()) - maximo);
            break;
        }
        l << S("%1 (%2): %3, margen %4 %, mínimo %5 %")
                 .arg(p.articulo, p.lista, TextoGeneral(p.precio), p.margen.texto(2), p.minimo.texto(2));
    }
    return l.join(S("\r\n"));
}

bool ConfirmaMargenMinimo(DocumentoPrecios &doc, const QString &accion, bool visibles)
{
    // visibles is passed through to the document, which decides whether only the visible rows are
    // checked.
    const std::vector<PrecioBajoMargen> bajos = doc.preciosBajoMargen(visibles);
    if (bajos.empty())
        return true;
    // An empty list returns true without showing any dialog.
    QString texto = bajos.size() == 1 ? S("Este precio queda por debajo del margen mínimo de su lista")
                                      : S("Estos %1 precios quedan por debajo del margen mínimo de su lista")
                                            .arg(bajos.size());
    if (doc.conImpuestos())
        texto += S(" (precios sin impuestos)");
    texto += S(":\r\n\r\n") + ListaBajoMargen(bajos) + S("\r\n\r\n¿Desea %1 el documento así?").arg(accion);
    // MsjPreguntaNo defaults to No, so pressing Enter keeps the document unchanged.
    return Mensaje(texto, S("Margen mínimo"), MsjPreguntaNo) == IDYES;
}

// The checks run in this order: data, already applied, cancelled, minimum margin, confirmation.
// Any refusal returns false before the database is touched. The result is true only when the
// prices were written.
bool AplicarCambio(Sesion &s, DocumentoPrecios &doc, QWidget *padre)
{
    Q_UNUSED(padre);
    // Requires both rows and at least one marked row; unmarked rows are not applied.
    if (doc.mCamb().cantidad() == 0 || doc.renglonesMarcados() == 0) {
        Mensaje(S("No hay datos para aplicar."), S("Aplicando"), MsjInformacion);
        return false;
    }
    if (doc.estatus() == EstatusCambio::Aplicada) {
        Mensaje(S("Los precios ya estan aplicados."), TituloAviso(), MsjInformacion);
        return false;
    }
    if (doc.estatus() == EstatusCambio::Cancelada) {
        Mensaje(S("El documento está cancelado, no es posible aplicarlo."), TituloAviso(), MsjInformacion);
        return false;
    }
    if (!ConfirmaMargenMinimo(doc, S("aplicar")))
        return false;
    if (Mensaje(S("¿Desea aplicar los precios a microsip?"), S("Aplicar"), MsjPregunta) != IDYES)
        return false;

    try {
        // Se guarda primero (su propia transacción); la escritura en el ERP y el estatus van juntos después
        try {
            Espera espera;
            doc.GuardaDocumento();
        } catch (const ErrorDocumento &e) {
            Mensaje(e.detalle().isEmpty() ? e.texto() : e.texto() + S("\r\r") + e.detalle(), TituloError(), MsjError);
            return false;
        }

        // op is kept, because a second attempt below reuses it with omiteInvalidos set.
        OpcionesAplica op = OpcionesDe(s, doc);
        ResultadoAplica r;
        {
            Espera espera;
            r = AplicaPrecios(s.fbDatabase, doc.folio(), op);
        }
        // The first attempt reports invalid prices without writing any. After the user agrees, the
        // second attempt skips them and keeps their current ERP prices.
        if (r.estado == ResultadoCambio::PreciosInvalidos) {
            const QString pregunta =
                S("Estos precios son nulos, cero o negativos y no se escribirán en microsip "
                  "(se conserva el precio actual):\r\n\r\n") +
                TextoInvalidos(r.invalidos) + S("\r\n\r\n¿Desea aplicar los demás precios?");
            if (Mensaje(pregunta, S("Aplicar"), MsjPreguntaNo) != IDYES) {
                Mensaje(S("No se aplicó ningún precio; el documento quedó guardado como pendiente."), TituloAviso(),
                        MsjInformacion);
                return false;
            }
            op.omiteInvalidos = true;
            Espera espera;
            r = AplicaPrecios(s.fbDatabase, doc.folio(), op);
        }

        // A second PreciosInvalidos result, after the retry, falls through to the "not found"
        // message together with NoExiste.
        switch (r.estado) {
        case ResultadoCambio::Hecho:
            Mensaje(S("Se aplicaron los precios a microsip con éxito."), TituloAviso(), MsjInformacion);
            // Cerrando is set before the label offer, so the document counts as finished even if
            // opening the labels fails.
            doc.ponEstatus(EstatusCambio::Cerrando);
            // Los precios ya quedaron aplicados: un error al abrir las etiquetas no lo cambia
            try {
                OfreceEtiquetas(doc);
            } catch (const ErrorFb &e) {
                Mensaje(S("No se pudo abrir la ventana de etiquetas:\r") + e.texto(), TituloAviso(), MsjError);
            }
            return true;
        case ResultadoCambio::YaAplicado:
            Mensaje(S("Otra estación ya aplicó este documento; sus precios no se aplicaron otra vez."), TituloAviso(),
                    MsjInformacion);
            return false;
        case ResultadoCambio::Cancelado:
            Mensaje(S("El documento está cancelado, no es posible aplicarlo."), TituloAviso(), MsjInformacion);
            return false;
        case ResultadoCambio::EnUso:
            Mensaje(kErrorAplicar + TextoEnUso(), TituloError(), MsjError);
            return false;
        case ResultadoCambio::Bloqueado:
            Mensaje(kErrorAplicar +
                        S("El precio del artículo \"%1\" en la lista \"%2\" está bloqueado: microsip u otra estación "
                          "lo está modificando. No se aplicó ningún precio y el documento quedó guardado como "
                          "pendiente; inténtelo de nuevo cuando se libere.")
                            .arg(r.articulo, r.lista),
                    TituloError(), MsjError);
            return false;
        case ResultadoCambio::SinPreciosValidos:
            Mensaje(S("No hay precios válidos para aplicar; el documento quedó guardado como pendiente."),
                    TituloAviso(), MsjInformacion);
            return false;
        case ResultadoCambio::SinMonedaLocal:
            Mensaje(kErrorAplicar + S("Microsip no tiene una moneda local (MONEDAS.ES_MONEDA_LOCAL = 'S'); "
                                      "no se aplicó ningún precio."),
                    TituloError(), MsjError);
            return false;
        case ResultadoCambio::NoExiste:
        case ResultadoCambio::PreciosInvalidos:
            Mensaje(kErrorAplicar + S("No se encontró el documento guardado; no se aplicó ningún precio."),
                    TituloError(), MsjError);
            return false;
        }
    } catch (const ErrorFb &e) {
        Mensaje(kErrorAplicar + e.texto(), TituloError(), MsjError);
    }
    return false;
}

// The checks run in this order: new document (silent), applied, empty, already cancelled,
// confirmation. Returns true only when the database reports Hecho.
bool CancelarCambio(Sesion &s, DocumentoPrecios &doc, QWidget *padre)
{
    Q_UNUSED(padre);
    if (doc.esNuevo())
        return false;
    if (doc.estatus() == EstatusCambio::Aplicada) {
        Mensaje(S("El documento está aplicado y no es posible cancelarlo."), TituloAviso(), MsjInformacion);
        return false;
    }
    if (doc.mCamb().cantidad() == 0) {
        Mensaje(S("No hay datos para cancelar."), S("Cancelando"), MsjInformacion);
        return false;
    }
    if (doc.estatus() == EstatusCambio::Cancelada) {
        Mensaje(S("El documento ya está cancelado."), TituloAviso(), MsjInformacion);
        return false;
    }
    if (Mensaje(S("¿Desea cancelar el documento."), S("Cancelar"), MsjPregunta) != IDYES)
        return false;
    const QString lead = S("Hubo un error al cancelar el documento.");
    try {
        QString est;
        // The status text that CancelaDocumento returns in est is not shown here.
        switch (CancelaDocumento(s.fbDatabase, doc.folio(), &est)) {
        case ResultadoCambio::Hecho:
            Mensaje(S("Se ha cancelado el documento satisfactoriamente."), TituloAviso(), MsjInformacion);
            doc.ponEstatus(EstatusCambio::Cerrando);
            return true;
        case ResultadoCambio::YaAplicado:
            Mensaje(lead + S(" Otra estación aplicó este documento; ya no es posible cancelarlo."), TituloAviso(),
                    MsjInformacion);
            break;
        case ResultadoCambio::Cancelado:
            Mensaje(S("El documento ya está cancelado."), TituloAviso(), MsjInformacion);
            break;
        case ResultadoCambio::EnUso:
            Mensaje(lead + S(" ") + TextoEnUso(), TituloAviso(), MsjInformacion);
            break;
        // Every other result, including NoExiste, is reported as the document having been deleted
        // by another station.
        default:
            Mensaje(lead + S(" Otra estación eliminó este documento."), TituloAviso(), MsjInformacion);
            break;
        }
    } catch (const ErrorFb &e) {
        Mensaje(lead + e.texto(), TituloAviso(), MsjError);
    }
    return false;
}

// Unlike cancelling, there is no check for an empty or cancelled document. Only new and applied
// documents are refused before asking.
bool EliminarCambio(Sesion &s, DocumentoPrecios &doc, QWidget *padre)
{
    Q_UNUSED(padre);
    if (doc.esNuevo())
        return false;
    if (doc.estatus() == EstatusCambio::Aplicada) {
        Mensaje(S("El documento está aplicado y no es posible eliminarlo."), TituloAviso(), MsjInformacion);
        return false;
    }
    if (Mensaje(S("¿Desea eliminar el documento."), S("Eliminar"), MsjPregunta) != IDYES)
        return false;
    const QString lead = S("Hubo un error al eliminar el documento.");
    try {
        switch (EliminaDocumento(s.fbDatabase, doc.folio())) {
        case ResultadoCambio::Hecho:
            Mensaje(S("Se ha eliminado el documento satisfactoriamente."), TituloAviso(), MsjInformacion);
            doc.ponEstatus(EstatusCambio::Cerrando);
            return true;
        case ResultadoCambio::YaAplicado:
            Mensaje(lead + S(" Otra estación aplicó este documento; ya no es posible eliminarlo."), TituloAviso(),
                    MsjInformacion);
            break;
        case ResultadoCambio::EnUso:
            Mensaje(lead + S(" ") + TextoEnUso(), TituloAviso(), MsjInformacion);
            break;
        // Any result not listed above, NoExiste included, is reported as already deleted.
        default:
            Mensaje(lead + S(" Otra estación ya lo eliminó."), TituloAviso(), MsjInformacion);
            break;
        }
    } catch (const ErrorFb &e) {
        Mensaje(lead + e.texto(), TituloAviso(), MsjError);
    }
    return false;
}

// ------------------------------------------------------------------ impresión

QString TextoGeneral(const Moneda &m)
{
    // Formats with four decimals and then drops trailing zeros and a bare decimal point. "12.5000"
    // becomes "12.5" and "3.0000" becomes "3". A "-0.0000" trims to "-0" and is then shown as "0".
    QString t = m.texto(4);
    // Only text with a decimal point is trimmed, so "100" is never cut to "1".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    if (t == QLatin1String("-0"))
        t = S("0");
    return t;
}

// Quotes a field only when it contains a comma or a double quote, and doubles inner quotes. a"b,c
// becomes "a""b,c".
QString CampoCsv(const QString &texto)
{
    if (!texto.contains(QLatin1Char(',')) && !texto.contains(QLatin1Char('"')))
        return texto;
    QString t = texto;
    t.replace(QLatin1Char('"'), S("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

namespace {
// Null or invalid values give an empty field. Money and floating values get their numeric
// formatting, and anything else is escaped as CSV text.
QString CampoValor(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.userType() == qMetaTypeId<Moneda>())
        return TextoGeneral(v.value<Moneda>());
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return NumeroGeneral(v.toDouble());
    return CampoCsv(v.toString());
}
} // namespace

// Field order is clave, nombre, linea, costo, existencia, cantidad. The label format reads its
// columns in this order.
QString LineaBarTenderDocumento(const QString &clave, const QString &nombre, const QString &linea,
                                const QVariant &costo, const QVariant &existencia, qint64 cantidad)
{
    return QStringList{CampoCsv(clave), CampoCsv(nombre), CampoCsv(linea), CampoValor(costo), CampoValor(existencia),
                       QString::number(cantidad)}
        .join(QLatin1Char(','));
}

QStringList LineasBarTenderDocumento(DocumentoPrecios &doc)
{
    MemTable &t = doc.mCamb();
    QStringList r;
    // Produces one line for every row of mCamb as it stands; no selection column is checked here.
    for (int i = 0; i < t.cantidad(); ++i)
        r << LineaBarTenderDocumento(t.valorEn(i, S("Clave")).toString(), t.valorEn(i, S("Nombre")).toString(),
                                     t.valorEn(i, S("Linea")).toString(), t.valorEn(i, S("CostoUC")),
                                     t.valorEn(i, S("Exist")), t.valorEn(i, S("Cant")).toLongLong());
    return r;
}

// Closes the table first, because fields can only be added while it is closed.
void CreaTablaEtiquetas(MemTable &m, int listas)
{
    m.cierra();
    // The four base fields are created only for a table that has no fields yet.
    if (m.numCampos() == 0) {
        m.agregaCampo(S("Clave"), TipoCampo::Texto, 99);
        m.agregaCampo(S("articulo"), TipoCampo::Texto, 250);
        m.agregaCampo(S("precio"), TipoCampo::Moneda);
        m.agregaCampo(S("Consecutivo"), TipoCampo::Entero);
    }
    // Sólo con sus cuatro campos propios se agregan los de cada lista
    if (m.numCampos() == 4)
        for (int n = 0; n < listas; ++n)
            m.agregaCampo(S("pre_%1").arg(n), TipoCampo::Moneda);
    // With listas = 3, a fresh table ends with Clave, articulo, precio, Consecutivo, pre_0, pre_1
    // and pre_2. A table that already had list fields keeps the ones from its first call.
    m.abre();
}

// Writes one record per copy to print, numbered from 1, and returns the number of records. Two
// rows with Cant 2 and 3 give five records with Consecutivo 1 to 5, and the call returns 5.
int LlenaEtiquetas(DocumentoPrecios &doc, MemTable &m)
{
    CreaTablaEtiquetas(m, doc.C());
    MemTable &t = doc.mCamb();
    // Saves the editor's current row, so filling the labels does not move its position.
    const MemTable::Marca actual = t.marca();
    int consecutivo = 1;
    for (int i = 0; i < t.cantidad(); ++i) {
        // A Cant of zero or below gives no records for that row.
        const qint64 copias = t.valorEn(i, S("Cant")).toLongLong();
        for (qint64 k = 0; k < copias; ++k) {
            m.agrega();
            m.asigna(S("Clave"), t.valorEn(i, S("Clave")));
            m.asigna(S("articulo"), t.valorEn(i, S("Nombre")));
            // The first list's price also goes into "precio", so single-price formats work without
            // the pre_ fields.
            for (int n = 0; n < doc.C(); ++n) {
                const auto p = doc.precioMostrado(i, n);
                const QVariant v = p ? QVariant::fromValue(*p) : QVariant();
                if (n == 0)
                    m.asigna(S("precio"), v);
                // A pre_ field exists only when the table was built with enough lists, so the
                // check avoids assigning to a missing field.
                if (m.indiceCampo(S("pre_%1").arg(n)) >= 0)
                    m.asigna(S("pre_%1").arg(n), v);
            }
            m.asigna(S("Consecutivo"), consecutivo++);
            m.graba();
        }
    }
    if (actual)
        t.irA(actual);
    m.primero();
    // consecutivo has moved one past the last number used.
    return consecutivo - 1;
}

OpcionesImpresionCambio LeeOpcionesImpresion(Sesion &s)
{
    LectorAjustesEtiquetas lector(s.registro(), RutaIni());
    const ConfiguracionEtiquetas c = LeeConfiguracion(lector);
    OpcionesImpresionCambio op;
    op.bar = c.Bar;
    op.carpetaFmt = c.CarpetaFmt;
    // Picks a format among those found in the configured folder, given the stored choice.
    op.formato = EligeFormato(FormatosBarTender(c.CarpetaFmt), c.Fmt);
    op.barExe = c.BarExe;
    op.barParam = c.BarParam;
    op.barText = c.BarText;
    return op;
}

// Saving comes after printing and only covers new or pending documents with marked rows. An
// ErrorDocumento from that save is reported, but the print has already happened.
void ImprimirCambio(Sesion &s, DocumentoPrecios &doc, const OpcionesImpresionCambio &op, QWidget *padre)
{
    if (doc.mCamb().cantidad() == 0) {
        Mensaje(S("No hay datos para imprimir."), S("Imprimiendo"), MsjInformacion);
        return;
    }
    // Al imprimir se guarda un documento nuevo o pendiente: antes, los precios bajo el margen mínimo
    if ((doc.estatus() == EstatusCambio::Pendiente || doc.esNuevo()) &&
        !ConfirmaMargenMinimo(doc, S("imprimir y guardar"), true))
        return;
    // For new or pending documents, this question comes after the margin check.
    if (Mensaje(S("¿Desea iniciar la impresión de las etiquetas?"), S("Imprimir"), MsjPregunta) != IDYES)
        return;
    try {
        // The label-program path writes a CSV text file and launches the program; the other path
        // fills an in-memory table for the form dialog.
        if (op.bar) {
            // Se vuelven a leer los ajustes de BarTender al imprimir (registro, luego etiquetas.ini)
            LectorAjustesEtiquetas lector(s.registro(), RutaIni());
            lector.escribe(S("Formato"), op.formato);
            const QString texto = lector.texto(S("BarTenderText"), op.barText);
            const QString exe = lector.texto(S("BarTenderExe"), op.barExe);
            // The parameters default to "/P /X" when none are set in the options or in the stored
            // settings.
            const QString params = lector.texto(S("BarTenderParams"), op.barParam.isEmpty() ? S("/P /X") : op.barParam);
            const QStringList lineas = LineasBarTenderDocumento(doc);
            if (lineas.isEmpty()) {
                Mensaje(S("No hay artículos seleccionados a imprimir"), TituloAviso(), MsjInformacion);
            } else {
                QString error;
                // The program is launched only after the data file has been written.
                if (!EscribeArchivoBarTender(texto, lineas, error))
                    Mensaje(S("No se pudo escribir el archivo ") + texto + S(":\r") + error, TituloAviso(), MsjError);
                else if (!EjecutaBarTender(exe, op.carpetaFmt, op.formato, params))
                    Mensaje(S("No fue posible imprimir el archivo, inténtelo manualmente"), TituloAviso(),
                            MsjInformacion);
            }
        } else {
            // The table is local and lives only for this call, while the dialog is open.
            MemTable mImpEtiq(S("mImpEtiq"));
            {
                Espera espera;
                LlenaEtiquetas(doc, mImpEtiq);
            }
            DatosMemTable datos(mImpEtiq);
            TfImprimirForma dlg(&s, padre);
            if (!op.carpetaFormas.isEmpty())
                dlg.ponCarpetaFormas(op.carpetaFormas);
            dlg.ponDatos(&datos);
            dlg.ponTablaNota(&mImpEtiq);
            dlg.Sistema = S("EtiquetasTolvanas");
            dlg.Ventana = S("CambPrecios");
            EjecutaDialogo(dlg);
        }
        // Un documento nuevo o pendiente queda guardado; aplicado o cancelado no se reescribe
        if ((doc.estatus() == EstatusCambio::Pendiente || doc.esNuevo()) && doc.renglonesMarcados() > 0) {
            // The save has its own catch, so a save error is reported with its detail, separately
            // from printing errors.
            try {
                doc.GuardaDocumento();
            } catch (const ErrorDocumento &e) {
                Mensaje(S("Error al tratar de imprimir los precios : ") + e.texto() +
                            (e.detalle().isEmpty() ? QString() : S("\r") + e.detalle()),
                        TituloAviso(), MsjError);
            }
        }
    } catch (const ErrorFb &e) {
        Mensaje(S("Error al tratar de imprimir los precios : ") + e.texto(), TituloAviso(), MsjError);
    }
}

// ------------------------------------------------------------------ revertir e historial

Reversion CreaReversion(Sesion &s, const QString &folioAplicado)
{
    // Pads the folio to nine characters after removing blanks, matching the stored form. Throws
    // ErrorDocumento unless the document is applied and has audited changes. The earlier prices
    // become the new prices of a fresh saved document.
    const QString folio = FolioRelleno(QuitaBlancos(folioAplicado), 9);
    if (EstatusGuardado(s.fbDatabase, folio) != EstatusCambio::Aplicada)
        throw ErrorDocumento(S("Sólo un documento aplicado se puede revertir."));
    // Each audited change holds the article, the list and the price that applying replaced.
    const std::vector<CambioAuditado> cambios = CambiosDeDocumento(s.fbDatabase, folio);
    if (cambios.empty())
        throw ErrorDocumento(S("No hay registro de los precios que reemplazó este documento; no es posible "
                               "revertirlo."));

    // A fresh document uses the stored settings; the next line overrides one setting for this
    // document only.
    DocumentoPrecios d(s);
    d.leeAjustes();
    d.ajustes().descCostoCero = false; // todos los artículos del documento, tengan costo o no
    d.nuevo();
    // Las listas con que se guardó el documento aplicado
    std::vector<ListaDocumento> listas;
    {
        // Reads, in saved order, the lists the applied document used, so the reversion covers the
        // same lists.
        Transaccion t(s.fbDatabase);
        GuardaTransaccion g(t);
        Consulta q(s.fbDatabase, t);
        q.setSql(S("SELECT precio_empresa_id, nombre, ut_sugerida, inc FROM tlv_camp_config WHERE folio = :fol"
                   " ORDER BY ut_sugerida, posicion"));
        q.asigna(S("fol"), folio);
        for (q.ejecuta(); !q.eof(); q.siguiente()) {
            ListaDocumento l;
            l.precioEmpresaId = int(q.campo(0).entero());
            l.nombre = q.campo(1).texto();
            l.utSugerida = q.campo(2).esNulo() ? Moneda() : q.campo(2).moneda();
            // Any value other than 'N', after trimming, counts as included.
            l.inc = q.campo(3).texto().trimmed() != QLatin1String("N");
            listas.push_back(l);
        }
    }
    // With no stored list configuration, the new document keeps its default lists.
    if (!listas.empty())
        d.ponListas(listas);

    // Precio anterior por artículo y lista
    QHash<qint64, QHash<qint64, std::optional<Moneda>>> anteriores;
    // QHash has no fixed order, so orden keeps the articles in the order they first appear in the
    // audit.
    QList<qint64> orden;
    // A later audit entry for the same article and list overwrites an earlier one.
    for (const CambioAuditado &c : cambios) {
        if (!anteriores.contains(c.articuloId))
            orden << c.articuloId;
        anteriores[c.articuloId][c.listaId] = c.anterior;
    }
    Reversion r;
    QList<DocumentoPrecios::Entrada> entradas;
    // An article is reverted only if every list of the document has a positive earlier price for
    // it. If article 7 had A = 10 and no earlier price on B, it is listed as "artículo 7" among
    // the omitted.
    for (qint64 art : orden) {
        bool completo = true;
        for (const ListaDocumento &l : d.listas()) {
            const auto &p = anteriores[art].value(l.precioEmpresaId);
            if (!p || *p <= Moneda())
                completo = false;
        }
        if (completo)
            entradas.push_back({QString(), int(art)});
        else
            r.omitidos << S("artículo %1").arg(art);
    }
    // Throws if no article qualifies, so no empty document is ever saved.
    if (entradas.isEmpty())
        throw ErrorDocumento(S("Ningún artículo del documento tenía un precio anterior que regresar."));
    d.AgregaArticulos(entradas);
    MemTable &t = d.mCamb();
    // Writes each row's earlier price for each list, taken from anteriores by article and list id.
    for (int i = 0; i < t.cantidad(); ++i) {
        const qint64 art = t.valorEn(i, S("Articulo_id")).toLongLong();
        for (int n = 0; n < d.C(); ++n)
            d.CambiaPrecio(i, n, *anteriores[art].value(d.listas()[std::size_t(n)].precioEmpresaId));
    }
    // The new document is saved but not applied; the user reviews it and applies it separately.
    d.GuardaDocumento();
    r.folio = d.folio();
    r.articulos = t.cantidad();
    return r;
}

// Refuses any document that is not applied, then asks before creating the reversion. Returns true
// once the new document is saved.
bool RevertirCambio(Sesion &s, DocumentoPrecios &doc, QWidget *padre)
{
    Q_UNUSED(padre);
    if (doc.estatus() != EstatusCambio::Aplicada) {
        Mensaje(S("Sólo un documento aplicado se puede revertir."), TituloAviso(), MsjInformacion);
        return false;
    }
    if (Mensaje(S("¿Desea crear un documento nuevo que regrese los precios que este documento reemplazó?"),
                S("Revertir"), MsjPregunta) != IDYES)
        return false;
    try {
        Espera espera;
        // The wait cursor covers the reads, the document build and the save.
        const Reversion r = CreaReversion(s, doc.folio());
        QString m = S("Se creó el documento %1 con los precios anteriores de %2 artículos. Revíselo y aplíquelo "
                      "para regresar los precios.")
                        .arg(FolioNormal(r.folio))
                        .arg(r.articulos);
        // Adds the omitted articles, so the user knows which prices the new document will not
        // restore.
        if (!r.omitidos.isEmpty())
            m += S("\r\rNo se incluyeron %1 artículos que no tenían precio antes de aplicar: ").arg(r.omitidos.size()) +
                 r.omitidos.join(S(", "));
        Mensaje(m, TituloAviso(), MsjInformacion);
        return true;
    } catch (const ErrorDocumento &e) {
        Mensaje(e.texto() + (e.detalle().isEmpty() ? QString() : S("\r") + e.detalle()), TituloAviso(), MsjInformacion);
    } catch (const ErrorFb &e) {
        Mensaje(S("Error al revertir el documento: ") + e.texto(), S("Error"), MsjError);
    }
    return false;
}

// One tab-separated line per audited change: date and time, folio, user, list, earlier price (or
// "(sin precio)") and new price.
QStringList TextoHistorial(const std::vector<CambioAuditado> &cambios)
{
    QStringList r;
    for (const CambioAuditado &c : cambios)
        r << S("%1\t%2\t%3\t%4\t%5\t%6")
                 .arg(c.fechaHora.toString(S("dd/MM/yyyy HH:mm")), FolioNormal(c.folio), c.usuario, c.lista,
                      c.anterior ? TextoGeneral(*c.anterior) : S("(sin precio)"), TextoGeneral(c.nuevo));
    return r;
}
