// Impresión del lote: tabla de impresión, ruta de BarTender y una forma real a PDF
#include "ImprimeQt.h"
#include "LotePrueba.h"
#include "Respondedor.h"

#include "common/Dialogos.h"
#include "common/FormatoNumero.h"
#include "db/MemTable.h"
#include "db/fbConsulta.h"
#include "labels/Impresion.h"
#include "labels/ImprimirForma.h"
#include "labels/LoteEtiquetas.h"
#include "labels/col_Cenefa.h"
#include "platform/Shell.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Codigos.h"

using namespace LotePrueba;

namespace {

// Fixture for the print tests. It adds only `ponRenglon`, which edits one article row of the
// window's article table in place.
class Impresion : public PruebaLote
{
protected:
    // Marca y cantidad del renglón del artículo
    static void ponRenglon(MemTable &t, int id, bool imprimir, int cantidad)
    {
        // This is an ASSERT inside a void helper, so on failure it leaves only this helper. The
        // test goes on with the row unchanged.
        ASSERT_TRUE(t.busca(QStringLiteral("ID"), id));
        // The row is put in edit mode, both fields are assigned, and then the row is saved.
        // Without `graba` the later fill would not see the new mark or quantity.
        t.edita();
        t.asigna(QStringLiteral("imprimir"), imprimir);
        t.asigna(QStringLiteral("cantidad"), cantidad);
        t.graba();
    }
};

} // namespace

TEST_F(Impresion, TablaDeImpresionYLineasDeBarTender)
{
    Respondedor r;
    // Each test opens its own label window over the shared test company.
    auto w = abre();
    const int otro = s_ent->id("SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE ESTATUS = 'A' AND ARTICULO_ID < 900000 "
                               "ORDER BY ARTICULO_ID");
    // `AgregaArticulo` takes an empty code and the article id here. On failure, any dialog texts
    // the responder caught are printed.
    for (int id : {kLlave, kTuerca, otro})
        ASSERT_TRUE(w->AgregaArticulo(QString(), id, 1)) << r.textos().join('|').toStdString();
    MemTable &art = w->mArt();
    ponRenglon(art, kLlave, true, 2);
    ponRenglon(art, kTuerca, true, 5);
    // The third article stays unmarked, so its 3 copies must be left out of both outputs below.
    ponRenglon(art, otro, false, 3);
    ASSERT_TRUE(art.busca(QStringLiteral("ID"), kTuerca));
    // The cursor is left on the nut row, which is not the first row. That way the checks at the
    // end can tell whether the BarTender lines and the fill put the cursor back.
    const auto marca = art.marca();

    LoteEtiquetas &lote = w->lote();
    const QStringList lineas = LineasBarTender(lote);
    // Only the two marked rows give a line, in table order: first the key with quantity 2, then
    // the nut with quantity 5.
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_EQ(lineas[0].section(',', 1, 1), QStringLiteral("2"));
    EXPECT_EQ(lineas[1].section(',', 1, 1), QStringLiteral("5"));
    // clave, cantidad, Precio1, Precio2, artículo
    EXPECT_EQ(lineas[0], QStringLiteral("PRUEBA-Ñ1,2,103.5,90,Llave de prueba ñandú"));
    EXPECT_EQ(art.marca(), marca); // vuelve al renglón en que estaba

    MemTable &imp = lote.mArtImp();
    // The print table gets one row per copy, so the count is 2 + 5 = 7. The unmarked row adds
    // nothing.
    EXPECT_EQ(LlenaImpresion(lote), 7);
    ASSERT_EQ(imp.cantidad(), 7);
    EXPECT_EQ(art.marca(), marca);
    // The first row must be the key's first copy, with the price read as an exact currency value
    // and the second package key and contents filled in.
    imp.primero();
    EXPECT_EQ(imp.texto(QStringLiteral("clave")), QStringLiteral("PRUEBA-Ñ1"));
    EXPECT_EQ(imp.entero(QStringLiteral("cantidad")), 2);
    EXPECT_EQ(imp.moneda(QStringLiteral("precio")), Moneda::deTexto(QStringLiteral("103.5")));
    EXPECT_EQ(imp.moneda(QStringLiteral("Precio2")), Moneda::deTexto(QStringLiteral("90")));
    EXPECT_EQ(imp.texto(QStringLiteral("Clave2")), QString::fromUtf8("EMP-ÁÉ-12"));
    EXPECT_EQ(imp.texto(QStringLiteral("Contenido_Empaque2")), QStringLiteral("12"));
    // La tuerca no tiene fecha de compra ni puntos: 0 y la fecha cero
    imp.ultimo();
    EXPECT_EQ(imp.texto(QStringLiteral("clave")), QStringLiteral("PRUEBA-2"));
    EXPECT_EQ(imp.valor(QStringLiteral("Puntos")).toLongLong(), 0);
    EXPECT_EQ(imp.fecha(QStringLiteral("Fecha_ultima_compra")), QDate(1899, 12, 30));
    // The sequence numbers must not go down from row to row. `is_sorted` also accepts equal
    // neighbours.
    QList<qint64> consecutivos;
    for (int i = 0; i < imp.cantidad(); ++i)
        consecutivos << imp.valorEn(i, QStringLiteral("Consecutivo")).toLongLong();
    EXPECT_TRUE(std::is_sorted(consecutivos.begin(), consecutivos.end()));

    // Un renglón marcado con cantidad 0 no agrega filas
    ponRenglon(art, kLlave, true, 0);
    EXPECT_EQ(LlenaImpresion(lote), 5);

    // Contenido del empaque como entero
    EXPECT_EQ(ContenidoEntero(QString()), QStringLiteral("0"));
    EXPECT_EQ(ContenidoEntero(QStringLiteral("12.000")), QStringLiteral("12"));
    EXPECT_EQ(ContenidoEntero(QStringLiteral("2.5")), QStringLiteral("2.5"));
    // No path in this test may have shown any message.
    EXPECT_TRUE(r.textos().isEmpty()) << r.textos().join('|').toStdString();
}

TEST_F(Impresion, RutaDeBarTender)
{
    Respondedor r;
    QTemporaryDir tmp;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 3));
    LoteEtiquetas &lote = w->lote();
    const QString formatos = tmp.path() + QStringLiteral("/Formatos/");
    QDir().mkpath(formatos);
    // Two empty format files are enough: the code only needs to find them by name in the format
    // folder.
    for (const char *n : {"Anaquel.btw", "Chica.btw"}) {
        QFile f(formatos + QLatin1String(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString anotado = tmp.path() + QStringLiteral("/argumentos.txt");
    const QString sustituto = tmp.path() + QStringLiteral("/bartender.sh");
    {
        QFile f(sustituto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1.tmp' && mv '%1.tmp' '%1'\n")
                    .arg(anotado)
                    .toUtf8());
        // Without the owner execute bit, `RevisaPrograma` would not treat the script as runnable.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    lote.cfg.Bar = true;
    lote.cfg.BarExe = sustituto;
    // The parameter text is split at spaces, so it reaches the program as two separate arguments,
    // "/P" and "/X".
    lote.cfg.BarParam = QStringLiteral("/P /X");
    lote.cfg.BarText = tmp.path() + QStringLiteral("/ARTS_PRECIO.TXT");
    lote.cfg.CarpetaFmt = formatos;
    lote.cfg.Fmt = QStringLiteral("Borrado"); // no está: se usa el primero y queda guardado

    // La ruta viene de los ajustes compartidos: la primera vez esta estación pregunta, mostrando la ruta.
    // "No" no ejecuta nada.
    r.responde(IDNO);
    // With the "No" answer queued, exactly one question must be shown and nothing may run.
    ImprimeEtiquetas(*e().sesion, lote, w.get());
    ASSERT_EQ(r.cuantos(), 1);
    // The question must show the resolved path of the program, because the temporary folder path
    // may pass through links.
    EXPECT_TRUE(r.ultimo().texto.contains(QFileInfo(sustituto).canonicalFilePath())) << r.ultimo().texto.toStdString();
    EXPECT_TRUE(r.ultimo().texto.endsWith(QStringLiteral("¿Desea permitirlo?")));
    EXPECT_EQ(RevisaPrograma(sustituto), EstadoPrograma::Nuevo);
    // The test waits a moment so that a process started by mistake would have time to write the
    // argument file before the check below.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(anotado));
    // "Sí" lo ejecuta y queda anotado: la siguiente vez no pregunta
    r.limpia();
    r.responde(IDYES);
    // The single question of this run is the first-time prompt again. After "Yes" the program is
    // marked as confirmed and the format actually used is saved in the shared settings.
    ImprimeEtiquetas(*e().sesion, lote, w.get());
    EXPECT_EQ(r.cuantos(), 1);
    EXPECT_EQ(RevisaPrograma(sustituto), EstadoPrograma::Confirmado);
    EXPECT_EQ(s_ent->sesion->ajuste(QStringLiteral("Formato")), QStringLiteral("Anaquel"));
    QFile datos(lote.cfg.BarText);
    ASSERT_TRUE(datos.open(QIODevice::ReadOnly));
    // The data file is compared byte for byte: one line for the key with quantity 3, ended by CR
    // LF.
    EXPECT_EQ(datos.readAll(), QByteArray("PRUEBA-\xD1" "1,3,103.5,90,Llave de prueba \xF1" "and\xFA\r\n"));
    datos.close();
    QFile args(anotado);
    // The program runs on its own, so the test polls for the argument file for up to 100 × 50 ms =
    // 5 s.
    for (int i = 0; i < 100 && !args.exists(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The format path goes first as a single "/f=" argument, followed by each configured
    // parameter.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("/f=\"%1Anaquel.btw\"\n/P\n/X\n").arg(formatos));
    args.close();
    // The argument file is deleted so that the next poll can only pass if the third run starts the
    // program again.
    QFile::remove(anotado);
    r.limpia();
    // Once the program is confirmed, this third run must not ask anything.
    ImprimeEtiquetas(*e().sesion, lote, w.get());
    EXPECT_TRUE(r.textos().isEmpty()) << r.textos().join('|').toStdString();
    for (int i = 0; i < 100 && !args.exists(); ++i)
        QTest::qWait(50);
    EXPECT_TRUE(args.exists());

    // Programa que no arranca: aviso y el archivo queda escrito
    QFile::remove(lote.cfg.BarText);
    lote.cfg.BarExe = tmp.path() + QStringLiteral("/no_existe/bartend.exe");
    ImprimeEtiquetas(*e().sesion, lote, w.get());
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("El programa BarTender configurado no es un archivo ejecutable")))
        << r.ultimo().texto.toStdString();
    EXPECT_TRUE(QFile::exists(lote.cfg.BarText));
    // Un archivo sin permiso de ejecución tampoco se ejecuta
    QFile::setPermissions(sustituto, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(RevisaPrograma(sustituto), EstadoPrograma::NoEjecutable);

    // Sin renglones marcados: aviso, sin archivo
    QFile::remove(lote.cfg.BarText);
    // Unmarking the only row leaves nothing to print. The run must warn and must not create the
    // data file.
    ponRenglon(w->mArt(), kLlave, false, 3);
    ImprimeEtiquetas(*e().sesion, lote, w.get());
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("No hay artículos seleccionados a imprimir"));
    EXPECT_FALSE(QFile::exists(lote.cfg.BarText));
}

TEST_F(Impresion, RutaDirectaAbreElDialogoSobreLaTablaDeImpresion)
{
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 2));
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 1));
    LoteEtiquetas &lote = w->lote();
    // Turning `Bar` off sends printing to the program's own print dialog instead of BarTender.
    lote.cfg.Bar = false;

    // "No" a la pregunta no abre nada
    GuionDialogos guion;
    // The confirmation question comes before anything else. Answering "No" must leave the scripted
    // print dialog unopened.
    r.responde(IDNO);
    ImprimeEtiquetas(*e().sesion, lote, w.get());
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("¿Desea iniciar la impresión de las etiquetas?"));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Imprimir"));
    EXPECT_EQ(guion.ejecutados(), 0);

    int filas = -1;
    QString sistema, ventana;
    guion.agrega<TfImprimirForma>([&](TfImprimirForma &d) {
        // The table is read while the dialog is open: 2 + 1 = 3 rows shows it was filled before
        // the dialog opened. The dialog also receives the system and window names under which it
        // stores its choices.
        filas = lote.mArtImp().cantidad();
        sistema = d.Sistema;
        ventana = d.Ventana;
        // The dialog is rejected, so this run prints nothing.
        return int(QDialog::Rejected);
    });
    r.responde(IDYES);
    ImprimeEtiquetas(*e().sesion, lote, w.get());
    EXPECT_EQ(guion.ejecutados(), 1);
    EXPECT_EQ(filas, 3);
    EXPECT_EQ(sistema, QStringLiteral("EtiquetasTolvanas"));
    EXPECT_EQ(ventana, QStringLiteral("col_Cenefa"));
}

TEST_F(Impresion, LoteDeLaDemostracionEnLaHojaDeAnaquel)
{
    Respondedor r;
    auto w = abre();
    // 32 artículos de la demostración con su clave principal
    Consulta q(s_ent->sesion->fbDatabase, s_ent->sesion->fbViewTrans);
    // This query picks the first 32 active demo articles that have a key with the role "Clave
    // principal", so every label gets a barcode.
    q.setSql(QStringLiteral("SELECT FIRST 32 A.ARTICULO_ID FROM ARTICULOS A WHERE A.ESTATUS = 'A' AND A.ARTICULO_ID < 900000 "
                            "AND EXISTS (SELECT 1 FROM CLAVES_ARTICULOS K JOIN ROLES_CLAVES_ARTICULOS R ON "
                            "R.ROL_CLAVE_ART_ID = K.ROL_CLAVE_ART_ID WHERE K.ARTICULO_ID = A.ARTICULO_ID AND "
                            "R.NOMBRE = 'Clave principal') ORDER BY A.ARTICULO_ID"));
    QList<int> ids;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        ids << int(q.campo(0).entero());
    q.cierra();
    ASSERT_EQ(ids.size(), 32);
    for (int id : ids)
        ASSERT_TRUE(w->AgregaArticulo(QString(), id, 1)) << r.textos().join('|').toStdString();
    LoteEtiquetas &lote = w->lote();
    // One copy of each of the 32 articles gives 32 rows.
    ASSERT_EQ(LlenaImpresion(lote), 32);

    // The real shelf form is loaded and fed the print table. At this size the 32 rows must take 2
    // pages.
    DatosMemTable datos(lote.mArtImp());
    Informe inf;
    ASSERT_TRUE(inf.carga(Entorno::fuentes() + QStringLiteral("/Formatos/Anaquel 3x10 Carta.fr3"))) << inf.error().toStdString();
    inf.ponDatos(&datos);
    EXPECT_EQ(inf.numPaginas(), 2);
    const QString pdf = Entorno::rutaNueva(QStringLiteral("lote"), QStringLiteral(".pdf"));
    ASSERT_TRUE(inf.exportaPdf(pdf)) << inf.error().toStdString();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The typographic ligature characters are turned back into plain letters and the spacing is
    // normalized, so the article names can be found in the text pdftotext extracts.
    const QString texto = QString::fromUtf8(p.readAllStandardOutput())
                              .replace(QChar(0xFB01), QStringLiteral("fi"))
                              .replace(QChar(0xFB02), QStringLiteral("fl"))
                              .simplified();
    MemTable &imp = lote.mArtImp();
    const int cClave = datos.indiceCampo(QStringLiteral("clave"));
    for (int i = 0; i < imp.cantidad(); ++i) {
        const QString nombre = imp.valorEn(i, QStringLiteral("articulo")).toString().simplified();
        EXPECT_TRUE(texto.contains(nombre)) << nombre.toStdString();
        const QVariant v = imp.valorEn(i, QStringLiteral("precio"));
        // The price must still be a `Moneda` value at this point. It is rounded to 2 decimals and
        // formatted the same way the label would show it.
        ASSERT_EQ(v.userType(), qMetaTypeId<Moneda>()); // importe exacto hasta la etiqueta
        const QString precio = FormatoMoneda(v.value<Moneda>().redondeada(2));
        EXPECT_TRUE(texto.contains(precio)) << precio.toStdString();
    }
    int leidos = 0;
    for (int pagina = 0; pagina < inf.numPaginas(); ++pagina) {
        // Each page is drawn at 300 dpi in grayscale. The same 300 is passed to `RecorteEtiqueta`,
        // so the band positions are cut at the matching scale.
        const QImage img = inf.imagenPagina(pagina, 300).convertToFormat(QImage::Format_Grayscale8);
        for (const BandaColocada &b : inf.composicion().paginas[pagina].bandas) {
            // Bands without a data row are skipped, so only labels are read.
            if (b.fila < 0)
                continue;
            const QString leido = LeeCodigo(RecorteEtiqueta(img, b, 300));
            EXPECT_FALSE(leido.isEmpty()) << "etiqueta " << b.fila;
            // The decoded barcode must equal the "clave" field of the row that band printed.
            EXPECT_EQ(leido, datos.valor(b.fila, cClave).toString());
            ++leidos;
        }
    }
    // The counter only counts bands that were read. Reaching 32 shows every row gave exactly one
    // label.
    EXPECT_EQ(leidos, 32);
    QFile::remove(pdf);
}

TEST_F(Impresion, BotonImprimirDeLaVentana)
{
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 4));
    // The window's own button must take the same path as `ImprimeEtiquetas`: confirmation, filling
    // the table, then the print dialog.
    w->lote().cfg.Bar = false;
    GuionDialogos guion;
    int filas = -1;
    guion.agrega<TfImprimirForma>([&](TfImprimirForma &) {
        filas = w->lote().mArtImp().cantidad();
        return int(QDialog::Rejected);
    });
    r.responde(IDYES);
    w->bImprimir->click();
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("¿Desea iniciar la impresión de las etiquetas?"));
    // The 4 copies of one article must already be in the print table when the dialog opens.
    EXPECT_EQ(filas, 4);
}

// Los campos particulares llegan a cada etiqueta, leídos del ERP una vez por artículo
TEST_F(Impresion, CamposParticularesEnCadaCopia)
{
    Respondedor r;
    const int color = s_ent->id("SELECT ATRIBUTO_ID FROM ATRIBUTOS WHERE NOMBRE_COLUMNA = 'COLOR'");
    // The first custom label field is pointed at the attribute whose column is COLOR.
    s_ent->ajusta({{QStringLiteral("CampoPartEtiqueta1"), QString::number(color)}});
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 3));
    LoteEtiquetas &lote = w->lote();
    // The statement log is created after the article is added. The check at the end expects
    // exactly one recorded statement that mentions COLOR.
    RegistroSentencias log;
    ASSERT_EQ(LlenaImpresion(lote), 3);
    MemTable &imp = lote.mArtImp();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(imp.valorEn(i, QStringLiteral("kCOLOR")).toString(), QStringLiteral("Azul")) << i;
    int lecturas = 0;
    for (const QString &sql : log.ejecutadas())
        lecturas += sql.contains(QStringLiteral("COLOR"), Qt::CaseInsensitive) ? 1 : 0;
    EXPECT_EQ(lecturas, 1) << log.ejecutadas().join('\n').toStdString();
}
