/*
 * Imports article costs from a spreadsheet into a price document in two stages, so the document
 * only changes after everything has been read. The TfImpExcelCP dialog collects the key, name and
 * price column letters, the first data row and a key prefix, and can save them to the settings
 * registry. ImportarDeExcel then loads the workbook and calls LeeImportacion inside a read
 * transaction, which matches each row to an article id and fills an Importacion staging list. Only
 * after that succeeds does AplicaImportacion clear the document's rows and add the staged entries.
 * Rejected rows then go to the clipboard through DetalleImportacion, and MensajeImportacion builds
 * the summary shown to the user.
 */
#include "prices/ImpExcelCP.h"

#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "platform/LibroCalculo.h"
#include "platform/Portapapeles.h"
#include "prices/DocumentoPrecios.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString S(const char *t) { return QString::fromUtf8(t); }
// Registry folder where the dialog reads and saves its five settings.
const QString kCarpeta = QStringLiteral("Etiquetas");
const QString kTitulo = QStringLiteral("Importar de Excel");
// Separator line that frames each section title in the clipboard detail.
const QString kLinea = QStringLiteral("----------------------------------\r\n");

// Blancos y caracteres de control de ambos extremos
QString Recorta(const QString &t)
{
    // Two indexes move inward from both ends. Control characters count as blanks along with
    // spaces, so "\t 12 \r" becomes "12".
    int i = 0, j = int(t.size());
    while (i < j && (t[i].isSpace() || t[i].category() == QChar::Other_Control))
        ++i;
    while (j > i && (t[j - 1].isSpace() || t[j - 1].category() == QChar::Other_Control))
        --j;
    return t.mid(i, j - i);
}

// Letras de columna válidas dentro de la hoja (A..XFD); 0 si no
int Columna(const QString &letras)
{
    // Blanks are removed before conversion. Any result outside 1..16384 becomes 0, which callers
    // treat as invalid letters.
    const int c = ColumnaExcel(QuitaBlancos(letras));
    return c > 0 && c <= 16384 ? c : 0;
}

} // namespace

// ok is cleared first, so every early return reports failure with an empty Moneda.
Moneda CostoDeTexto(const QString &texto, bool *ok)
{
    *ok = false;
    QString t = Recorta(texto);
    // Dollar signs are removed wherever they appear and the text is trimmed again, so "$ 1,250.00"
    // becomes "1,250.00".
    t.remove(QLatin1Char('$'));
    t = t.trimmed();
    if (t.isEmpty())
        return {};
    // Una sola coma con una o dos cifras después (y sin punto): coma decimal
    static const QRegularExpression comaDecimal(QStringLiteral("^-?\\d+,\\d{1,2}$"));
    // "12,5" becomes "12.5". "1,250" has three digits after the comma, so it goes to the thousands
    // branch instead and becomes "1250".
    if (comaDecimal.match(t).hasMatch()) {
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (t.contains(QLatin1Char(','))) {
        // Comas de miles: grupos de tres cifras
        static const QRegularExpression miles(QStringLiteral("^-?\\d{1,3}(,\\d{3})+(\\.\\d+)?$"));
        // Thousands commas are accepted only in groups of three, so "12,34" with a point
        // elsewhere, or "1,2345", is rejected.
        if (!miles.match(t).hasMatch())
            return {};
        t.remove(QLatin1Char(','));
    }
    // Final shape check: an optional minus, then digits with an optional decimal part, or a
    // leading point as in ".5". Exponents, letters and a second point are rejected here. Negative
    // values still pass and are refused by LeeImportacion.
    static const QRegularExpression numero(QStringLiteral("^-?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!numero.match(t).hasMatch())
        return {};
    return Moneda::deTexto(t, ok);
}

Importacion LeeImportacion(Conexion &bd, Transaccion &lectura, const LibroCalculo &libro,
                           const ColumnasImportacion &col)
{
    Importacion imp;
    // Both lookups run on the caller's transaction and are reused for every row through the busca
    // lambda; they share the :nom parameter name.
    Consulta porNombre(bd, lectura);
    porNombre.agrega(S("select articulo_id"));
    porNombre.agrega(S("from articulos"));
    porNombre.agrega(S("where nombre=:nom"));
    Consulta porClave(bd, lectura);
    porClave.agrega(S("select articulo_id"));
    porClave.agrega(S("from claves_articulos"));
    porClave.agrega(S("where clave_articulo=:nom"));
    auto busca = [](Consulta &q, const QString &valor) {
        q.asigna(S("nom"), valor);
        q.ejecuta();
        // Takes the first matching id, or 0 when there is no match. The cursor is closed so the
        // same query can run again with the next value.
        const int id = q.eof() ? 0 : int(q.campo(0).entero());
        q.cierra();
        return id;
    };
    // The prefix is trimmed and has all blanks removed once, before the loop.
    const QString prefijo = QuitaBlancos(Recorta(col.prefijo));
    QSet<int> vistos;
    // Hasta el último renglón que de verdad usa la hoja
    for (int r = col.renglon; r <= libro.ultimoRenglon(); ++r) {
        // With col.nombre at 0 the name stays empty, so only the key lookup is used.
        const QString nombre = col.nombre > 0 ? Recorta(libro.celda(r, col.nombre)) : QString();
        const QString claveCelda = Recorta(libro.celda(r, col.clave));
        const QString precioCelda = Recorta(libro.celda(r, col.precio));
        // A row with all three cells empty is not counted anywhere, not even in renglones.
        if (nombre.isEmpty() && claveCelda.isEmpty() && precioCelda.isEmpty())
            continue; // renglón vacío
        ++imp.renglones;
        QString clave;
        // The name is tried first. The key is used only if the name is empty or not found, so an
        // article found by name keeps an empty clave.
        int id = nombre.isEmpty() ? 0 : busca(porNombre, nombre);
        if (id == 0) {
            clave = claveCelda;
            // The prefix is added only to a non-empty key: prefix "P-" and cell "100" give
            // "P-100".
            if (!clave.isEmpty() && !prefijo.isEmpty())
                clave = prefijo + clave;
            if (!clave.isEmpty())
                id = busca(porClave, clave);
        }
        if (id == 0) {
            imp.noEncontrados += (clave.isEmpty() ? S("Art. sin clave") : clave) + QLatin1Char('\t') + nombre +
                                 S("\t1\r\n");
            ++imp.nNoEncontrados;
            continue;
        }
        bool ok = false;
        const Moneda costo = CostoDeTexto(precioCelda, &ok);
        // Rejects unparsable or negative costs. A zero cost passes here and is left to the
        // document to decide in AplicaImportacion.
        if (!ok || costo < Moneda()) {
            imp.sinPrecio += S("Renglón %1\t%2\t%3\t%4\r\n")
                                 .arg(r)
                                 .arg(clave, nombre, precioCelda.isEmpty() ? S("(vacío)") : precioCelda);
            ++imp.nSinPrecio;
            continue;
        }
        // Duplicates are checked by article id after price validation. The first valid row for an
        // article wins, and later rows go to repetidos even if their price differs.
        if (vistos.contains(id)) {
            imp.repetidos += clave + QLatin1Char('\t') + nombre + S("\r\n");
            ++imp.nRepetidos;
            continue;
        }
        vistos.insert(id);
        imp.entradas.push_back({r, clave, id, costo});
    }
    return imp;
}

void AplicaImportacion(DocumentoPrecios &doc, Importacion &imp)
{
    // Resetting the lists to their own value empties the document's rows before the staged entries
    // are added.
    doc.ponListas(doc.listas()); // sin renglones
    // importados is reset so it counts only this call's additions.
    imp.importados = 0;
    for (const Importacion::Entrada &e : imp.entradas) {
        // Agregado is counted and Descartado is logged as zero cost. Any other result is dropped
        // without being counted anywhere.
        switch (doc.AgregaArticulo(e.clave, e.articuloId, e.costo, true)) {
        case DocumentoPrecios::Alta::Agregado:
            ++imp.importados;
            break;
        case DocumentoPrecios::Alta::Descartado:
            imp.costoCero += S("Renglón %1\t%2\r\n").arg(e.renglon).arg(e.clave);
            ++imp.nCostoCero;
            break;
        default:
            break;
        }
    }
}

QString MensajeImportacion(const Importacion &imp)
{
    const int n = imp.renglones;
    const QString renglones = n == 1 ? S("1 renglón") : S("%1 renglones").arg(n);
    QString m;
    // Chooses the plural, singular or "none" phrasing from the count; for example, 1 imported out
    // of 5 rows gives "Se importó un artículo de 5 renglones".
    if (imp.importados >= 2)
        m = S("Se importaron %1 partidas de ").arg(imp.importados) + renglones;
    else if (imp.importados == 1)
        m = S("Se importó un artículo de ") + renglones;
    else
        m = S("No se importaron artículos en ") + renglones;
    if (imp.nNoEncontrados == 1)
        m += S("\r\n\r\nNo se encontró un artículo");
    else if (imp.nNoEncontrados > 1)
        m += S("\r\n\r\nNo se encontraron %1 artículos").arg(imp.nNoEncontrados);
    if (imp.nSinPrecio == 1)
        m += S("\r\n\r\nUn renglón no tiene un precio válido");
    else if (imp.nSinPrecio > 1)
        m += S("\r\n\r\n%1 renglones no tienen un precio válido").arg(imp.nSinPrecio);
    if (imp.nCostoCero == 1)
        m += S("\r\n\r\nSe descartó un artículo con costo cero");
    else if (imp.nCostoCero > 1)
        m += S("\r\n\r\nSe descartaron %1 artículos con costo cero").arg(imp.nCostoCero);
    // Repeated rows trigger the clipboard notice even though no count line is written for them.
    if (imp.nRepetidos + imp.nNoEncontrados + imp.nSinPrecio + imp.nCostoCero > 0)
        m += S("\r\n\r\nEl detalle está en el portapapeles de Windows");
    return m;
}

QString DetalleImportacion(const Importacion &imp)
{
    QString d;
    auto seccion = [&](const QString &titulo, const QString &lineas) {
        if (!lineas.isEmpty())
            d += kLinea + titulo + S("\r\n") + kLinea + lineas;
    };
    seccion(S("Artículos no encontrados: "), imp.noEncontrados);
    // Built inline rather than through seccion, so this section ends with an extra CR LF.
    if (!imp.repetidos.isEmpty())
        d += kLinea + S("Artículos encontrados mas de una vez:\r\n") + kLinea + imp.repetidos + S("\r\n");
    seccion(S("Renglones sin precio válido (vacío o no numérico):"), imp.sinPrecio);
    seccion(S("Artículos con costo cero (descartados):"), imp.costoCero);
    return d;
}

// ------------------------------------------------------------------ diálogo

TfImpExcelCP::TfImpExcelCP(Sesion &sesion, QWidget *padre) : QDialog(padre), m_s(sesion)
{
    setWindowTitle(kTitulo);
    auto *lay = new QVBoxLayout(this);
    auto *forma = new QFormLayout;
    // Makes an uppercase letter field. textEdited fires only on user edits, so setText in FormShow
    // does not trigger it. The cursor is saved and restored because setText moves it to the end.
    auto letras = [this](int max) {
        auto *e = new QLineEdit(this);
        e->setMaxLength(max);
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            const int c = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(c);
        });
        return e;
    };
    vExcelClave = letras(3);
    vExcelNombre = letras(3);
    vExcelPrecio = letras(3);
    vExcelPrefijo = letras(5);
    vExcelRenglon = new QSpinBox(this);
    // Same 1..65535 range that FormShow checks when reading the saved row.
    vExcelRenglon->setRange(1, 65535);
    forma->addRow(S("Columna de la clave del artículo:"), vExcelClave);
    forma->addRow(S("Columna del nombre del artículo:"), vExcelNombre);
    forma->addRow(S("Columna del precio del artículo:"), vExcelPrecio);
    forma->addRow(S("Renglón donde inician los datos:"), vExcelRenglon);
    forma->addRow(S("Prefijo para clave:"), vExcelPrefijo);
    lay->addLayout(forma);
    chGuardar = new QCheckBox(S("Guardar esta configuración"), this);
    lay->addWidget(chGuardar);
    auto *botones = new QDialogButtonBox(this);
    bAceptar = botones->addButton(S("&Aceptar"), QDialogButtonBox::AcceptRole);
    bCancelar = botones->addButton(S("&Cancelar"), QDialogButtonBox::RejectRole);
    lay->addWidget(botones);
    // Accept goes through bAceptarClick, which validates and calls accept() only when every check
    // passes.
    connect(bAceptar, &QPushButton::clicked, this, [this] { bAceptarClick(); });
    connect(bCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfImpExcelCP::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_mostrado makes the saved settings load only on the first show, so later shows do not
    // overwrite what the user typed.
    if (!m_mostrado) {
        m_mostrado = true;
        FormShow();
    }
}

void TfImpExcelCP::FormShow()
{
    auto lee = [this](const char *clave, const QString &omision) {
        QString v;
        try {
            // A registry read error is ignored and the default is used instead.
            v = m_s.registro().lee(kCarpeta, S(clave));
        } catch (const ErrorFb &) {
        }
        return EstaVacio(v) ? omision : v.trimmed();
    };
    vExcelClave->setText(lee("ImpExcelClaveStrCP", S("A")));
    vExcelNombre->setText(lee("ImpExcelNombreStrE", S("B")));
    vExcelPrecio->setText(lee("ImpExcelCostoStrCP", S("C")));
    // A saved row that is not a number or is outside 1..65535 falls back to 2.
    const qint64 r = TextoEntero(lee("ImpExcelRenglonCP", S("2")));
    vExcelRenglon->setValue(r >= 1 && r <= 65535 ? int(r) : 2);
    vExcelPrefijo->setText(lee("ImpExcelPrefijo", QString()));
    // Focus starts on Accept so Enter accepts the loaded settings at once.
    bAceptar->setFocus();
}

ColumnasImportacion TfImpExcelCP::columnas() const
{
    ColumnasImportacion c;
    // Invalid letters become 0. For nombre, 0 means no name lookup; clave and precio have already
    // been checked by bAceptarClick.
    c.clave = Columna(vExcelClave->text());
    c.nombre = Columna(vExcelNombre->text());
    c.precio = Columna(vExcelPrecio->text());
    c.renglon = vExcelRenglon->value();
    c.prefijo = vExcelPrefijo->text();
    return c;
}

void TfImpExcelCP::bAceptarClick()
{
    // Blanks are stripped so the checks, the comparison and the saved settings all use the compact
    // letters; the prefix is left as typed.
    vExcelClave->setText(QuitaBlancos(vExcelClave->text()));
    vExcelPrecio->setText(QuitaBlancos(vExcelPrecio->text()));
    vExcelNombre->setText(QuitaBlancos(vExcelNombre->text()));
    if (Columna(vExcelClave->text()) == 0) {
        vExcelClave->setFocus();
        Mensaje(S("El nombre de la columna para la clave no es válido"), TituloAviso(), MsjInformacion);
        return;
    }
    if (Columna(vExcelPrecio->text()) == 0) {
        vExcelPrecio->setFocus();
        Mensaje(S("El nombre de la columna para el costo no es válido"), TituloAviso(), MsjInformacion);
        return;
    }
    // El nombre puede quedar vacío (sin búsqueda por nombre), pero no con letras que no sirven
    if (!vExcelNombre->text().isEmpty() && Columna(vExcelNombre->text()) == 0) {
        vExcelNombre->setFocus();
        Mensaje(S("El nombre de la columna para el nombre no es válido"), TituloAviso(), MsjInformacion);
        return;
    }
    // Only key and price are compared; the name column may match either one.
    if (vExcelClave->text() == vExcelPrecio->text()) {
        vExcelClave->setFocus();
        Mensaje(S("Las letras de columna deben ser diferentes"), TituloAviso(), MsjInformacion);
        return;
    }
    // Settings are saved only after validation. A failed write shows the error and keeps the
    // dialog open without accepting.
    if (chGuardar->isChecked()) {
        try {
            RegistroAjustes &reg = m_s.registro();
            reg.escribe(kCarpeta, S("ImpExcelClaveStrCP"), vExcelClave->text());
            reg.escribe(kCarpeta, S("ImpExcelNombreStrE"), vExcelNombre->text());
            reg.escribe(kCarpeta, S("ImpExcelCostoStrCP"), vExcelPrecio->text());
            reg.escribe(kCarpeta, S("ImpExcelRenglonCP"), QString::number(vExcelRenglon->value()));
            reg.escribe(kCarpeta, S("ImpExcelPrefijo"), vExcelPrefijo->text());
        } catch (const ErrorFb &e) {
            Mensaje(S("No fue posible guardar la configuración: ") + e.texto(), TituloAviso(), MsjError);
            return;
        }
    }
    accept();
}

// ------------------------------------------------------------------ la acción del editor

void ImportarDeExcel(Sesion &s, DocumentoPrecios &doc, QWidget *padre)
{
    // Applied or cancelled documents are refused before the file is even asked for.
    if (doc.estatus() == EstatusCambio::Aplicada || doc.estatus() == EstatusCambio::Cancelada) {
        Mensaje(S("El documento está aplicado o cancelado; no es posible importar artículos."), TituloAviso(),
                MsjInformacion);
        return;
    }
    const QString archivo =
        PideArchivoAbrir(padre, kTitulo, QString(), S("Archivos de Excel (*.xlsx *.xls *.ods)"));
    if (archivo.isEmpty())
        return;
    // The dialog is created after a file is chosen; cancelling it leaves the document untouched.
    TfImpExcelCP dlg(s, padre);
    if (EjecutaDialogo(dlg) != QDialog::Accepted)
        return;
    const ColumnasImportacion col = dlg.columnas();
    // The replace confirmation appears only when the document already has rows.
    const int enRejilla = doc.mCamb().cantidad();
    if (enRejilla > 0 &&
        Mensaje(S("La importación reemplaza los %1 artículos del documento. ¿Desea continuar?").arg(enRejilla), kTitulo,
                MsjPregunta) != IDYES)
        return;

    Importacion imp;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // This guard restores the cursor on every return path, including the error returns below.
    struct Restaura
    {
        ~Restaura() { QApplication::restoreOverrideCursor(); }
    } restaura;
    try {
        // Primero todo a la lista de preparación; la rejilla sólo cambia si la lectura terminó
        const LibroCalculo libro = LibroCalculo::lee(archivo);
        Transaccion lectura(s.fbDatabase);
        GuardaTransaccion gl(lectura);
        imp = LeeImportacion(s.fbDatabase, lectura, libro, col);
    } catch (const ErrorLibro &e) {
        Mensaje(S("No fue posible abrir el archivo: ") + e.texto(), S("Error"), MsjError);
        return;
    } catch (const ErrorFb &e) {
        Mensaje(S("No fue posible abrir el archivo: ") + e.texto(), S("Error"), MsjError);
        return;
    }
    try {
        // Errors while filling the document are reported separately from read errors.
        AplicaImportacion(doc, imp);
    } catch (const ErrorFb &e) {
        Mensaje(S("Error al agregar los artículos importados: ") + e.texto(), S("Error"), MsjError);
        return;
    } catch (const ErrorDocumento &e) {
        Mensaje(e.texto() + (e.detalle().isEmpty() ? QString() : S("\r") + e.detalle()), S("Error"), MsjError);
        return;
    }
    const QString detalle = DetalleImportacion(imp);
    // The clipboard is filled before the message is shown, so the message's mention of it is
    // already true.
    if (!detalle.isEmpty())
        PonTextoPortapapeles(detalle);
    Mensaje(MensajeImportacion(imp), kTitulo, MsjInformacion);
    // Moves the document's row table to its first row.
    doc.mCamb().primero();
}
