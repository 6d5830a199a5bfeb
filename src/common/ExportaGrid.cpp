/*
 * Exports a grid to an .xlsx workbook. ExportaGrid asks for the file name, normalizes the
 * extension with NombreLibroXlsx and hands the model and the visible columns in screen order to
 * EscribeLibroXlsx, which loads libxlsxwriter once through libXlsx, sets the column widths from
 * the first rows, then writes the optional title, the headers and the rows in model order, child
 * rows included. Each cell is written by type from its edit value, with number formats taken from
 * what the grid shows. On success the folder is remembered and the file is opened with the
 * desktop's handler.
 */
#include "common/ExportaGrid.h"

#include "common/Dialogos.h"
#include "common/Escritorio.h"
#include "common/Mensaje.h"
#include "common/Moneda.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <xlsxwriter.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// libxlsxwriter usa zipOpen de minizip, y QuaZip (con el que se leen libros) exporta
// funciones con los mismos nombres pero otra firma: en un mismo espacio de enlace gana
// la que se cargó primero y el programa se cae. Por eso se carga aparte con dlmopen,
// en su propio espacio, donde sólo ve su minizip.
struct LibXlsx
{
// Declares, for each function, a member pointer with the exact type of the library's own
// declaration, starting null.
#define ETQ_FUNCION(nombre) decltype(&::nombre) nombre = nullptr;
    ETQ_FUNCION(workbook_new_opt)
    ETQ_FUNCION(workbook_add_worksheet)
    ETQ_FUNCION(workbook_add_format)
    ETQ_FUNCION(workbook_close)
    ETQ_FUNCION(format_set_bold)
    ETQ_FUNCION(format_set_num_format)
    ETQ_FUNCION(worksheet_set_column)
    ETQ_FUNCION(worksheet_write_string)
    ETQ_FUNCION(worksheet_write_number)
    ETQ_FUNCION(worksheet_write_boolean)
    ETQ_FUNCION(worksheet_write_datetime)
    ETQ_FUNCION(lxw_strerror)
#undef ETQ_FUNCION
    QString error; // vacío si quedó cargada
};

LibXlsx cargaLibXlsx()
{
    LibXlsx l;
    // The versioned name, so the library loaded is the one matching the header this code is built
    // with.
    const char *nombre = "libxlsxwriter.so." LXW_SOVERSION;
    void *h = dlmopen(LM_ID_NEWLM, nombre, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        l.error = QStringLiteral("No se pudo cargar %1: %2")
                      .arg(QString::fromLatin1(nombre), QString::fromLocal8Bit(dlerror()));
        return l;
    }
    bool completa = true;
    // Resolves one symbol into its pointer; only the first missing symbol is recorded in error,
    // but the rest are still looked up.
    auto busca = [&](auto &puntero, const char *simbolo) {
        puntero = reinterpret_cast<std::remove_reference_t<decltype(puntero)>>(dlsym(h, simbolo));
        if (!puntero && completa) {
            completa = false;
            l.error = QStringLiteral("Falta %1 en %2").arg(QString::fromLatin1(simbolo), QString::fromLatin1(nombre));
        }
    };
#define ETQ_BUSCA(nombre) busca(l.nombre, #nombre);
    ETQ_BUSCA(workbook_new_opt)
    ETQ_BUSCA(workbook_add_worksheet)
    ETQ_BUSCA(workbook_add_format)
    ETQ_BUSCA(workbook_close)
    ETQ_BUSCA(format_set_bold)
    ETQ_BUSCA(format_set_num_format)
    ETQ_BUSCA(worksheet_set_column)
    ETQ_BUSCA(worksheet_write_string)
    ETQ_BUSCA(worksheet_write_number)
    ETQ_BUSCA(worksheet_write_boolean)
    ETQ_BUSCA(worksheet_write_datetime)
    ETQ_BUSCA(lxw_strerror)
#undef ETQ_BUSCA
    return l; // la biblioteca queda cargada mientras viva el programa
}

const LibXlsx &libXlsx()
{
    // Loaded once on first use; a failed load is kept too, so every later export reports the same
    // error without retrying.
    static const LibXlsx l = cargaLibXlsx();
    return l;
}

// Sheet limits of the xlsx format: rows, columns and characters per cell.
constexpr int MaxFilas = 1048576;
constexpr int MaxColumnas = 16384;
constexpr int MaxTexto = 32767;

struct CierraLibro
{
    // Closing is what writes the file; it also runs when a unique_ptr holding a workbook is
    // destroyed on an early return.
    void operator()(lxw_workbook *l) const
    {
        if (l)
            libXlsx().workbook_close(l);
    }
};

bool esNumero(const QVariant &v)
{
    // Bool is not listed: booleans are written as boolean cells, not numbers.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

lxw_datetime aLxw(const QDateTime &f)
{
    lxw_datetime d{};
    d.year = f.date().year();
    d.month = f.date().month();
    d.day = f.date().day();
    d.hour = f.time().hour();
    d.min = f.time().minute();
    // Milliseconds go into the seconds as a fraction, e.g. 12.25 for 12 s 250 ms.
    d.sec = f.time().second() + f.time().msec() / 1000.0;
    return d;
}

QString textoError(lxw_error e)
{
    return QString::fromUtf8(libXlsx().lxw_strerror(e));
}

} // namespace

QString NombreLibroXlsx(const QString &elegido)
{
    // Sólo en el nombre del archivo, no en las carpetas
    const qsizetype barra = std::max(elegido.lastIndexOf(QLatin1Char('/')), elegido.lastIndexOf(QLatin1Char('\\')));
    // With no slash barra is -1, so the name is the whole text and the folder part is empty; e.g.
    // "C:\datos\Ventas.XLS" becomes "C:\datos\Ventas.xlsx".
    QString nombre = elegido.mid(barra + 1);
    // Sólo una extensión final .xls o .xlsx se reemplaza ("b.xlsb" queda "b.xlsb.xlsx")
    for (const QLatin1String ext : {QLatin1String(".xlsx"), QLatin1String(".xls")})
        if (nombre.endsWith(ext, Qt::CaseInsensitive)) {
            nombre.chop(ext.size());
            break;
        }
    return elegido.left(barra + 1) + nombre + QLatin1String(".xlsx");
}

namespace {

// Formato numérico de lo que muestra la rejilla: "1,234.50" -> #,##0.00; "$12.5" -> "$"0.0
struct FormatoMostrado
{
    int decimales = -1; // -1: sin formato propio
    bool miles = false;
    bool moneda = false;

    QByteArray codigo() const
    {
        QByteArray c;
        if (moneda)
            c += "\"$\"";
        // E.g. miles, moneda and 2 decimals give "$"#,##0.00; zero decimals add no point.
        c += miles ? "#,##0" : "0";
        if (decimales > 0)
            c += '.' + QByteArray(decimales, '0');
        return c;
    }
};

FormatoMostrado formatoDe(const QVariant &mostrado, double valor)
{
    if (mostrado.typeId() != QMetaType::QString)
        return {};
    QString t = mostrado.toString().trimmed();
    FormatoMostrado f;
    // The symbols are noted before they are removed so the rest can be parsed as a plain number in
    // the C locale.
    f.moneda = t.contains(QLatin1Char('$'));
    f.miles = t.contains(QLatin1Char(','));
    t.remove(QLatin1Char('$'));
    t.remove(QLatin1Char(','));
    t.remove(QLatin1Char(' '));
    bool ok = false;
    const double leido = QLocale::c().toDouble(t, &ok);
    // Text that is not a plain number, or that uses an exponent, gives no format and the cell
    // keeps the default one.
    if (!ok || t.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return {};
    const qsizetype punto = t.indexOf(QLatin1Char('.'));
    // Decimals are the digits after the point, e.g. "1234.50" gives 2 and a tolerance just over
    // 0.005.
    const int decimales = punto < 0 ? 0 : int(t.size() - punto - 1);
    // Sólo cuando lo mostrado es el mismo valor redondeado a esos decimales
    const double tolerancia = 0.5 * std::pow(10.0, -decimales) + 1e-9 * std::max(1.0, std::fabs(valor));
    if (decimales > 10 || std::fabs(leido - valor) > tolerancia)
        return {};
    // A plain whole number needs no format of its own.
    if (decimales == 0 && !f.miles && !f.moneda)
        return {};
    f.decimales = decimales;
    return f;
}

// Filas en el orden de la rejilla, con los grupos (hijos) expandidos
void recogeFilas(const QAbstractItemModel &modelo, const QModelIndex &padre, QList<QModelIndex> &filas)
{
    const int n = modelo.rowCount(padre);
    for (int f = 0; f < n; ++f) {
        const QModelIndex i = modelo.index(f, 0, padre);
        // Parents come before their children, depth first, whatever is expanded in the view.
        filas << i;
        if (modelo.hasChildren(i))
            recogeFilas(modelo, i, filas);
    }
}

// Columnas visibles de la vista en su orden en pantalla
QList<int> columnasVisibles(const QAbstractItemView &vista)
{
    const QHeaderView *encabezado = nullptr;
    if (auto *tabla = qobject_cast<const QTableView *>(&vista))
        encabezado = tabla->horizontalHeader();
    else if (auto *arbol = qobject_cast<const QTreeView *>(&vista))
        encabezado = arbol->header();
    QList<int> r;
    // An empty list means all columns to EscribeLibroXlsx.
    if (!encabezado || !vista.model())
        return r; // todas
    for (int visual = 0; visual < encabezado->count(); ++visual) {
        const int logica = encabezado->logicalIndex(visual);
        // Visual order is followed, so a column the user dragged is written where it is shown.
        if (logica >= 0 && !encabezado->isSectionHidden(logica))
            r << logica;
    }
    return r;
}

QString &ultimaCarpeta()
{
    static QString carpeta; // como el diálogo compartido: recuerda dónde se guardó la última vez
    return carpeta;
}

} // namespace

QString EscribeLibroXlsx(const QAbstractItemModel &modelo, const QString &ruta, const QList<int> &columnasPedidas,
                         const OpcionesLibroXlsx &extra)
{
    QList<int> columnas;
    // Requested columns outside the model are dropped; the rest keep the given order, repeats
    // included.
    if (columnasPedidas.isEmpty()) {
        for (int c = 0; c < modelo.columnCount(); ++c)
            columnas << c;
    } else {
        for (int c : columnasPedidas)
            if (c >= 0 && c < modelo.columnCount())
                columnas << c;
    }
    if (columnas.size() > MaxColumnas)
        columnas.resize(MaxColumnas);
    QList<QModelIndex> filas;
    recogeFilas(modelo, {}, filas);
    const int primera = extra.titulo.isEmpty() ? 0 : 1; // renglón de los encabezados
    // Checked before loading the library: the rows plus the header and the optional title must fit
    // in the sheet.
    if (filas.size() + 1 + primera > MaxFilas)
        return QStringLiteral("La hoja admite %1 renglones y la tabla tiene %2").arg(MaxFilas - 1).arg(filas.size());

    const LibXlsx &x = libXlsx();
    if (!x.error.isEmpty())
        return x.error;
    const QByteArray rutaLocal = QFile::encodeName(ruta);
    lxw_workbook_options opciones{};
    opciones.constant_memory = LXW_TRUE; // sin cargar todo en memoria para tablas grandes
    opciones.tmpdir = nullptr;
    // From here every early return closes the workbook through CierraLibro.
    std::unique_ptr<lxw_workbook, CierraLibro> libro(x.workbook_new_opt(rutaLocal.constData(), &opciones));
    if (!libro)
        return QStringLiteral("No se pudo crear el libro %1").arg(ruta);
    // Sheet names are cut to 31 characters; an empty name lets the library use its default.
    const QByteArray nombreHoja = extra.hoja.left(31).toUtf8();
    lxw_worksheet *hoja = x.workbook_add_worksheet(libro.get(), nombreHoja.isEmpty() ? nullptr : nombreHoja.constData());
    if (!hoja)
        return QStringLiteral("No se pudo crear la hoja %1").arg(extra.hoja);
    lxw_format *negrita = x.workbook_add_format(libro.get());
    x.format_set_bold(negrita);
    lxw_format *formatoFecha = x.workbook_add_format(libro.get());
    x.format_set_num_format(formatoFecha, "dd/mm/yyyy");
    lxw_format *formatoFechaHora = x.workbook_add_format(libro.get());
    x.format_set_num_format(formatoFechaHora, "dd/mm/yyyy hh:mm:ss");
    QHash<QByteArray, lxw_format *> formatosNumero;
    // One format per distinct number code, created on first use and reused by every later cell
    // that needs it.
    auto formatoNumero = [&](const QByteArray &codigo) {
        lxw_format *&f = formatosNumero[codigo];
        if (!f) {
            f = x.workbook_add_format(libro.get());
            x.format_set_num_format(f, codigo.constData());
        }
        return f;
    };

    lxw_error error = LXW_NO_ERROR;
    auto anota = [&error](lxw_error e) {
        // Only the first failure is kept; an overlong text is not a failure, since escribeTexto
        // already truncates it.
        if (error == LXW_NO_ERROR && e != LXW_NO_ERROR && e != LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            error = e;
    };
    auto escribeTexto = [&](int f, int c, QString t, lxw_format *formato) {
        if (t.size() > MaxTexto)
            t.truncate(MaxTexto);
        anota(x.worksheet_write_string(hoja, lxw_row_t(f), lxw_col_t(c), t.toUtf8().constData(), formato));
    };

    // El valor (EditRole) manda; lo mostrado da el formato de los números
    auto celda = [&filas](int f, int c) { return filas[f].siblingAtColumn(c); };
    // Cells are siblings of each row's column-0 index, so child rows keep their parent; the value
    // falls back to the display role when the model gives no edit value.
    auto valor = [&modelo](const QModelIndex &i) {
        QVariant v = modelo.data(i, Qt::EditRole);
        return v.isValid() ? v : modelo.data(i, Qt::DisplayRole);
    };

    // Con memoria constante los anchos van antes de los renglones: se miden las primeras filas
    const int totalFilas = int(filas.size());
    for (int k = 0; k < columnas.size(); ++k) {
        const int c = columnas[k];
        int ancho = int(modelo.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().size());
        for (int f = 0; f < std::min(totalFilas, 500); ++f) {
            const QModelIndex i = celda(f, c);
            const QVariant v = valor(i);
            // Dates count as their formatted widths of 10 and 19 characters; other cells by the
            // length of their shown text.
            const int largo = v.typeId() == QMetaType::QDate       ? 10
                              : v.typeId() == QMetaType::QDateTime ? 19
                                                                   : int(modelo.data(i).toString().size());
            ancho = std::max(ancho, largo);
        }
        // The width goes to output position k, not to the model column; e.g. a longest text of 30
        // gives 32, and the result is kept between 8 and 60.
        anota(x.worksheet_set_column(hoja, lxw_col_t(k), lxw_col_t(k), std::clamp(ancho + 2, 8, 60), nullptr));
    }

    if (primera > 0)
        escribeTexto(0, 0, extra.titulo, negrita);
    for (int k = 0; k < columnas.size(); ++k)
        escribeTexto(primera, k, modelo.headerData(columnas[k], Qt::Horizontal, Qt::DisplayRole).toString(), negrita);
    // Data starts below the header row; writing stops after the row where the first error was
    // recorded.
    for (int f = 0; f < totalFilas && error == LXW_NO_ERROR; ++f) {
        const lxw_row_t fila = lxw_row_t(f + 1 + primera);
        for (int k = 0; k < columnas.size(); ++k) {
            const QModelIndex i = celda(f, columnas[k]);
            const QVariant v = valor(i);
            const lxw_col_t col = lxw_col_t(k);
            // Invalid and null values leave the cell blank.
            if (!v.isValid() || v.isNull())
                continue;
            const bool esMoneda = v.metaType() == QMetaType::fromType<Moneda>();
            if (v.typeId() == QMetaType::Bool) {
                anota(x.worksheet_write_boolean(hoja, fila, col, v.toBool(), nullptr));
            } else if (esMoneda || esNumero(v)) {
                const double numero = esMoneda ? v.value<Moneda>().aDouble() : v.toDouble();
                FormatoMostrado fm = formatoDe(modelo.data(i, Qt::DisplayRole), numero);
                // A Moneda value without a recognizable shown format still gets #,##0.00.
                if (fm.decimales < 0 && esMoneda) {
                    fm.decimales = 2; // importes con dos decimales
                    fm.miles = true;
                }
                lxw_format *formato = fm.decimales < 0 ? nullptr : formatoNumero(fm.codigo());
                anota(x.worksheet_write_number(hoja, fila, col, numero, formato));
            } else if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) {
                // A date becomes midnight of that day and shows as dd/mm/yyyy.
                lxw_datetime d = aLxw(QDateTime(v.toDate(), QTime(0, 0)));
                anota(x.worksheet_write_datetime(hoja, fila, col, &d, formatoFecha));
            } else if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid()) {
                lxw_datetime d = aLxw(v.toDateTime());
                anota(x.worksheet_write_datetime(hoja, fila, col, &d, formatoFechaHora));
            } else {
                const QString t = v.toString();
                if (!t.isEmpty())
                    escribeTexto(int(fila), k, t, nullptr);
            }
        }
    }
    if (error != LXW_NO_ERROR)
        return textoError(error);
    // Released first so the deleter does not close it a second time.
    const lxw_error cierre = x.workbook_close(libro.release());
    if (cierre != LXW_NO_ERROR) {
        QString texto = textoError(cierre);
        // La causa del sistema (la biblioteca sólo la escribe en la consola)
        QFile prueba(ruta);
        const bool existia = prueba.exists();
        // Opening the file for writing recovers the system's reason; if the probe itself created
        // the file it removes it again, so no empty workbook stays behind.
        if (!prueba.open(QIODevice::ReadWrite))
            texto += QStringLiteral("\r") + prueba.errorString();
        else if (!existia)
            prueba.remove();
        return texto;
    }
    return {};
}

bool ExportaGrid(QAbstractItemModel *modelo, QWidget *padre, const QList<int> &columnas)
{
    // The starting folder is the one of the last successful export in this run.
    const QString elegido = PideArchivoGuardar(padre, QStringLiteral("Guardar"), ultimaCarpeta(),
                                               QStringLiteral("Archivos de excel (*.xlsx)"), QStringLiteral("xlsx"));
    if (elegido.isEmpty())
        return false;
    const QString ruta = NombreLibroXlsx(elegido);
    QString error;
    if (!modelo)
        error = QStringLiteral("No hay datos que exportar");
    else
        error = EscribeLibroXlsx(*modelo, ruta, columnas);
    if (!error.isEmpty()) {
        Mensaje(QStringLiteral("No fue posible crear el documento, verifique que no esté abierto y que tenga permisos "
                               "de escritura\r\r") +
                    error,
                TituloAviso(), MsjError);
        return false;
    }
    // Only a successful export moves the remembered folder.
    ultimaCarpeta() = QFileInfo(ruta).absolutePath();
    // Como la acción "abrir" del escritorio: si no hay programa para el libro, el libro ya quedó escrito
    AbreArchivo(ruta);
    return true;
}

bool ExportaGrid(QAbstractItemView *vista)
{
    // A missing view still shows the file dialog, then the no-data message.
    if (!vista)
        return ExportaGrid(static_cast<QAbstractItemModel *>(nullptr), nullptr);
    return ExportaGrid(vista->model(), vista->window(), columnasVisibles(*vista));
}
