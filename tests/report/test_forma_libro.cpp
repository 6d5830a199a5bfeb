// etiquetas-pdf con un libro de cálculo como datos: las mismas etiquetas que con el CSV
// (libros guardados por LibreOffice en tests/report/datos; los renglones en blanco no dan etiqueta)
#include "report/FuenteDatos.h"

#include "Entorno.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Builds the path of a data file kept with the sources under tests/report/datos, taking its name
// as UTF-8.
QString Datos(const char *nombre)
{
    return Entorno::fuentes() + QStringLiteral("/tests/report/datos/") + QString::fromUtf8(nombre);
}

// Runs a program and waits up to 120 seconds. The exit code goes to *codigo, or -1 when the
// process did not exit normally. Standard error is read only when a pointer for it is passed.
QString Ejecuta(const QString &programa, const QStringList &args, int *codigo, QString *errores = nullptr)
{
    QProcess p;
    p.start(programa, args);
    p.waitForFinished(120000);
    *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (errores)
        *errores = QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The CSV is read first as the reference. Each workbook format must then give the same field
// names, the same row count and every cell equal when compared as text.
TEST(FormaLibro, MismasFilasQueElCsv)
{
    DatosTabla csv;
    QString error;
    ASSERT_TRUE(LeeDatos(Datos("etiquetas.csv"), csv, error)) << error.toStdString();
    ASSERT_EQ(csv.numFilas(), 3); // dos renglones en blanco fuera
    for (const char *libro : {"etiquetas.xlsx", "etiquetas.xls", "etiquetas.ods"}) {
        // Failures inside the loop are tagged with the workbook name.
        SCOPED_TRACE(libro);
        DatosTabla t;
        ASSERT_TRUE(LeeDatos(Datos(libro), t, error)) << error.toStdString();
        EXPECT_EQ(t.nombresCampos(), csv.nombresCampos());
        ASSERT_EQ(t.numFilas(), csv.numFilas());
        for (int f = 0; f < t.numFilas(); ++f)
            for (int c = 0; c < t.numCampos(); ++c)
                EXPECT_EQ(t.valor(f, c).toString(), csv.valor(f, c).toString()) << f << "," << c;
    }
    // Un libro dañado: mensaje en español que nombra el archivo
    const QString roto = Entorno::rutaNueva("roto", ".xlsx");
    {
        // The file is closed when the block ends, so all of its bytes are on disk before LeeDatos
        // opens it.
        QFile f(roto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes four header bytes followed by 100 filler bytes, which is not a readable workbook.
        // The read must therefore fail with the Spanish message.
        f.write(QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x'));
    }
    DatosTabla t;
    EXPECT_FALSE(LeeDatos(roto, t, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se pudo leer el libro de datos"))) << error.toStdString();
    QFile::remove(roto);
}

// Runs the etiquetas-pdf tool built next to the test binary, once with the CSV and once for each
// workbook. It compares the tool's summary line and the text that pdftotext extracts from each
// PDF.
TEST(FormaLibro, HerramientaDaLasMismasEtiquetas)
{
    const QString herramienta = QCoreApplication::applicationDirPath() + QStringLiteral("/etiquetas-pdf");
    ASSERT_TRUE(QFile::exists(herramienta)) << "falta compilar etiquetas-pdf";
    const QString forma = Entorno::fuentes() + QStringLiteral("/Formatos/Térmica 50x25.fr3");
    // Returns the tool's stdout after its first colon, trimmed; for example "x: 3 páginas, 3
    // etiquetas" gives "3 páginas, 3 etiquetas". The PDF text comes back through texto, and the
    // PDF is deleted afterwards.
    auto pdfDe = [&](const QString &datos, QString &texto) {
        const QString pdf = Entorno::rutaNueva("libro", ".pdf");
        int codigo = -1;
        QString err;
        const QString salida = Ejecuta(herramienta, {forma, datos, pdf}, &codigo, &err);
        EXPECT_EQ(codigo, 0) << err.toStdString();
        // -layout keeps text at its position on the page, so the texts match only when the labels
        // are laid out alike. "-" sends the text to stdout.
        texto = Ejecuta(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &codigo);
        QFile::remove(pdf);
        return salida.section(QLatin1Char(':'), 1).trimmed();
    };
    QString textoCsv;
    EXPECT_EQ(pdfDe(Datos("etiquetas.csv"), textoCsv), QStringLiteral("3 páginas, 3 etiquetas"));
    EXPECT_TRUE(textoCsv.contains(QStringLiteral("Cartón corrugado"))) << textoCsv.toStdString();
    EXPECT_TRUE(textoCsv.contains(QStringLiteral("$1,234.50")));
    for (const char *libro : {"etiquetas.xlsx", "etiquetas.xls", "etiquetas.ods"}) {
        QString texto;
        EXPECT_EQ(pdfDe(Datos(libro), texto), QStringLiteral("3 páginas, 3 etiquetas")) << libro;
        // Comparing the whole text against the CSV run shows that each workbook gives the same
        // labels, the formatted price included.
        EXPECT_EQ(texto, textoCsv) << libro;
    }
}
