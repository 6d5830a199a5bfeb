// Carga del lote desde libros de cálculo (guardados por LibreOffice, tests/labels/datos) y
// archivos de texto; exportación de la lista; alta por conjuntos igual a la de uno en uno
#include "LotePrueba.h"
#include "Respondedor.h"

#include "common/Dialogos.h"
#include "common/Escritorio.h"
#include "db/MemTable.h"
#include "labels/ImpExcel.h"
#include "labels/ImportaArchivos.h"
#include "platform/LibroCalculo.h"
#include "platform/Portapapeles.h"

#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace LotePrueba;

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

QString Datos(const char *nombre)
{
    return Entorno::fuentes() + QStringLiteral("/tests/labels/datos/") + QString::fromUtf8(nombre);
}

constexpr int kGemelo1 = 900011, kGemelo2 = 900012; // mismo nombre, claves distintas

class Importa : public PruebaLote
{
protected:
    static void SetUpTestSuite()
    {
        creaErp(ErpPrueba::Opciones{});
        if (!s_ent->sesion)
            return;
        Guion(s_ent->erp.empresaBd(), S(R"SQL(
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID)
  SELECT 900011, 'Gemelo de prueba', 'A', LINEA_ARTICULO_ID FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería';
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID)
  SELECT 900012, 'Gemelo de prueba', 'A', LINEA_ARTICULO_ID FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE)
  SELECT 'GEM-1', 900011, ROL_CLAVE_ART_ID, 1 FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE)
  SELECT 'GEM-2', 900012, ROL_CLAVE_ART_ID, 1 FROM ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal';
COMMIT;
)SQL"));
    }

    // Cantidades del lote por id (y por clave los no registrados)
    static std::map<QString, int> Cantidades(MemTable &t)
    {
        std::map<QString, int> r;
        for (t.primero(); !t.eof(); t.siguiente()) {
            const QString llave = t.esNulo(QStringLiteral("ID")) || t.entero(QStringLiteral("ID")) == 0
                                      ? t.texto(QStringLiteral("clave"))
                                      : QString::number(t.entero(QStringLiteral("ID")));
            r[llave] += int(t.entero(QStringLiteral("cantidad")));
        }
        return r;
    }

    static QString Archivo(QTemporaryDir &dir, const char *nombre, const QByteArray &bytes)
    {
        const QString ruta = dir.filePath(QString::fromUtf8(nombre));
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return ruta;
    }

    // "Importar" de la ventana con el libro y las columnas de siempre (A, B, C; desde el 2)
    static void ImportaDesdeVentana(Tfcol_Cenefa &w, const QString &ruta, const QString &loc = {})
    {
        GuionArchivos archivos;
        archivos.agrega(ruta);
        GuionDialogos dialogos;
        dialogos.agrega<TfImpExcel>([loc](TfImpExcel &d) {
            d.vExcelClave->setText(S("A"));
            d.vExcelNombre->setText(S("B"));
            d.vExcelUnidades->setText(S("C"));
            d.edExcelLoc->setText(loc);
            d.vExcelRenglon->setValue(2);
            d.bAceptarClick();
            return d.result();
        });
        w.ImportaExcel();
        EXPECT_EQ(dialogos.ejecutados(), 1);
        EXPECT_TRUE(dialogos.errores().isEmpty());
    }
};

const QString kRaya = QString(34, QLatin1Char('-'));

} // namespace

// Cada libro de LibreOffice da lo mismo: por nombre antes que por clave, clave numérica larga,
// renglón en blanco y cero ignorados, fórmula, unidades con decimales listadas, tope de 9999,
// nombre repetido resuelto por la clave; un solo aviso con el detalle en el portapapeles
TEST_F(Importa, LibroDeCadaFormato)
{
    for (const char *libro : {"importa.xlsx", "importa.xls", "importa.ods"}) {
        SCOPED_TRACE(libro);
        Respondedor r;
        auto w = abre();
        ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 1));
        PonTextoPortapapeles(QString());
        ImportaDesdeVentana(*w, Datos(libro));
        ASSERT_EQ(r.cuantos(), 1) << r.textos().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.ultimo().titulo, S("Importar de Excel"));
        EXPECT_EQ(r.ultimo().texto, S("Se importaron 5 partidas de 9 renglones\r\n\r\n"
                                      "Se ignoraron 2 artículos\r\n\r\n"
                                      "No se encontró un artículo\r\n\r\n"
                                      "Se ignoró un artículo con unidades no enteras\r\n\r\n"
                                      "El detalle está en el portapapeles de Windows"));
        EXPECT_EQ(TextoPortapapeles(),
                  kRaya + S("\r\nArtículos ignorados por cero unidades:\r\n") + kRaya + S("\r\n") +
                      S("\t\t0\r\nPRUEBA-2\tTuerca de prueba\t0\r\n\r\n") + kRaya +
                      S("\r\nArtículos no encontrados: \r\n") + kRaya + S("\r\n") +
                      S("NOEXISTE-1\tArtículo fantasma\t4\r\n\r\n") + kRaya +
                      S("\r\nArtículos con unidades no enteras:\r\n") + kRaya + S("\r\nPRUEBA-2\t\t2.5\r\n"));
        const std::map<QString, int> esperado = {
            {QString::number(kLlave), 1 + 3 + 6}, // ya estaba; por nombre (su clave es de otro) y por clave
            {QString::number(kBaja), 2},          // clave numérica de 13 dígitos
            {QString::number(kTuerca), 9999},     // 20000 llevado al tope
            {QString::number(kGemelo2), 1},       // nombre de dos artículos: manda la clave
        };
        EXPECT_EQ(Cantidades(w->mArt()), esperado);
        EXPECT_EQ(w->mArt().cantidad(), 4); // un renglón por artículo
    }
}

// No registrados: clave, nombre, unidades y localización tal cual
TEST_F(Importa, LibroSinRegistro)
{
    e().ajusta({{S("Art s/ registro"), S("S")}});
    Respondedor r;
    auto w = abre();
    w->mArt().cierra();
    w->mArt().abre();
    ImportaDesdeVentana(*w, Datos("importa.xlsx"), S("D"));
    MemTable &t = w->mArt();
    ASSERT_TRUE(t.localiza(S("clave"), S("PRUEBA-2")));
    EXPECT_EQ(t.texto(S("articulo")), S("Llave de prueba ñandú"));
    EXPECT_EQ(t.entero(S("cantidad")), 3);
    EXPECT_EQ(t.texto(S("Localizacion")), S("Pasillo 1, anaquel 2"));
    // Con nombre: los renglones 2, 5, 9 y 10; sin nombre o con decimales se listan
    EXPECT_EQ(t.cantidad(), 4);
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("Se importaron 4 partidas de 9 renglones"))) << r.ultimo().texto.toStdString();
}

// Un archivo que no se puede leer no toca el lote y lo dice una vez
TEST_F(Importa, LibroDanadoDejaElLote)
{
    QTemporaryDir dir;
    QFile f(Datos("importa.xlsx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString danado = Archivo(dir, "danado.xlsx", f.readAll().left(1500));
    const QString word = Archivo(dir, "carta.xlsx", QByteArray("Esto no es un libro"));
    for (const QString &ruta : {danado, word}) {
        Respondedor r;
        auto w = abre();
        ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 2));
        ImportaDesdeVentana(*w, ruta);
        ASSERT_EQ(r.cuantos(), 1);
        EXPECT_EQ(r.ultimo().titulo, S("Error"));
        EXPECT_TRUE(r.ultimo().texto.startsWith(S("No fue posible abrir el archivo: El archivo está dañado")))
            << r.ultimo().texto.toStdString();
        EXPECT_EQ(Cantidades(w->mArt()), (std::map<QString, int>{{QString::number(kTuerca), 2}}));
    }
}

// Columnas del diálogo: letras inválidas o repetidas lo dejan abierto con su mensaje
TEST_F(Importa, DialogoDeColumnas)
{
    const struct
    {
        const char *clave, *nombre, *unidades, *mensaje;
    } casos[] = {
        {"A1", "B", "C", "El nombre de la columna para la clave no es válido"},
        {"A", "", "C", "El nombre de la columna para el nombre no es válido"},
        {"A", "B", "c", "El nombre de la columna para las unidades no es válido"},
        {"A", "B", "A", "Las letras de columna deben ser diferentes"},
        {" A", "B ", "AA", nullptr},
    };
    LectorAjustesEtiquetas ajustes(e().sesion->registro(), QString());
    for (const auto &c : casos) {
        SCOPED_TRACE(c.clave);
        Respondedor r;
        TfImpExcel d(ajustes);
        d.vExcelClave->setText(S(c.clave));
        d.vExcelNombre->setText(S(c.nombre));
        d.vExcelUnidades->setText(S(c.unidades));
        d.bAceptarClick();
        if (c.mensaje) {
            EXPECT_EQ(r.textos(), QStringList{S(c.mensaje)});
            EXPECT_EQ(d.result(), 0);
        } else {
            EXPECT_EQ(r.cuantos(), 0);
            EXPECT_EQ(d.result(), int(QDialog::Accepted));
        }
    }
}

// Texto: la marca de orden elige la codificación; sin ella UTF-8 o Windows-1252; CR LF o LF
TEST(LineasTexto, Codificaciones)
{
    const QString texto = S("PRUEBA-Ñ1,Llave ñandú,Precio,5\r\nPRUEBA-2,Tuerca,3\nsin coma\n");
    const QStringList esperado = {S("PRUEBA-Ñ1,Llave ñandú,Precio,5"), S("PRUEBA-2,Tuerca,3"), S("sin coma")};
    auto codifica = [&](QStringConverter::Encoding e, bool marca) {
        QStringEncoder enc(e, marca ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(enc(texto));
    };
    const struct
    {
        const char *nombre;
        QByteArray bytes;
    } casos[] = {
        {"UTF-8", texto.toUtf8()},
        {"UTF-8 con marca", codifica(QStringConverter::Utf8, true)},
        {"UTF-16LE con marca", codifica(QStringConverter::Utf16LE, true)},
        {"UTF-16BE con marca", codifica(QStringConverter::Utf16BE, true)},
        {"Windows-1252", QByteArray("PRUEBA-\xD1" "1,Llave \xF1" "and\xFA,Precio,5\r\nPRUEBA-2,Tuerca,3\nsin coma\n")},
    };
    for (const auto &c : casos)
        EXPECT_EQ(LineasTexto(c.bytes), esperado) << c.nombre;
    // 0x80-0x9F según Windows, no Latin-1
    EXPECT_EQ(LineasTexto(QByteArray("K,\x80 y \x93" "a\x94")), QStringList{S("K,€ y “a”")});
    // Lo que no es texto se rechaza antes de leer nada
    for (const QByteArray &b : {QByteArray("PK\x03\x04" "abc", 7), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
                                QByteArray("K1,Nombre,3\n\0\0", 14),
                                QByteArray("\xFF\xFE" "K\0\0\0", 6)})
        EXPECT_THROW(LineasTexto(b), ErrorEtiquetas) << b.toHex().toStdString();
}

// "Texto" reemplaza el lote sólo cuando todo se leyó; las claves que no existen se reportan una vez
TEST_F(Importa, TextoRegistrados)
{
    QTemporaryDir dir;
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QString ruta = Archivo(
        dir, "lista.txt",
        utf16(S("PRUEBA-Ñ1,Llave,Precio,5\r\nPRUEBA-2,Tuerca,3\r\n7509999000035,Baja\r\nNOEXISTE,Nada,2\r\n"
                "renglón sin coma\r\nOTRA-NO,Tampoco,1\r\nPRUEBA-2,Tuerca,4.9\r\n")));
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kGemelo1, 1));
    r.limpia(); // el aviso de precio en cero del renglón agregado a mano
    GuionArchivos archivos;
    archivos.agrega(ruta);
    PonTextoPortapapeles(QString());
    w->ImportaTexto();
    EXPECT_EQ(archivos.solicitudes().value(0).titulo, S("Archivo TXT"));
    EXPECT_EQ(Cantidades(w->mArt()), (std::map<QString, int>{{QString::number(kLlave), 5},
                                                             {QString::number(kTuerca), 3 + 4},
                                                             {QString::number(kBaja), 1}}));
    ASSERT_EQ(r.cuantos(), 1) << r.textos().join('|').toStdString();
    EXPECT_EQ(r.ultimo().texto,
              S("No se encontraron 2 artículos\r\n\r\nEl detalle está en el portapapeles de Windows"));
    EXPECT_EQ(TextoPortapapeles(), kRaya + S("\r\nArtículos no encontrados: \r\n") + kRaya +
                                       S("\r\nNOEXISTE\tNada\t2\r\nOTRA-NO\tTampoco\t1\r\n"));
}

// Un archivo que no es texto, o un error de lectura, deja el lote como estaba
TEST_F(Importa, TextoFallidoDejaElLote)
{
    QTemporaryDir dir;
    const struct
    {
        const char *nombre;
        bool sinRegistro;
        QByteArray bytes;
        const char *error;
    } casos[] = {
        {"carta.docx", false, QByteArray("PK\x03\x04\x14\0\0\0", 8), "no es de texto"},
        {"carta.doc", false, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), "no es de texto"},
        {"nulos.txt", false, QByteArray("PRUEBA-2,Tuerca,3\r\n\0\0\0", 22), "no es de texto"},
        {"sin_cantidad.txt", true, QByteArray("K1,Uno,3,Anaquel 4\r\nK2,Dos,3\r\n"), "Línea 2: \"\" no es un número"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        e().ajusta({{S("Art s/ registro"), c.sinRegistro ? S("S") : S("N")}});
        Respondedor r;
        auto w = abre();
        MemTable &t = w->mArt();
        const int antes = t.cantidad();
        GuionArchivos archivos;
        archivos.agrega(Archivo(dir, c.nombre, c.bytes));
        w->ImportaTexto();
        ASSERT_EQ(r.cuantos(), 1);
        EXPECT_EQ(r.ultimo().titulo, S("Error"));
        EXPECT_TRUE(r.ultimo().texto.startsWith(S("No fue posible leer los artículos del archivo\r")));
        EXPECT_TRUE(r.ultimo().texto.contains(S(c.error))) << r.ultimo().texto.toStdString();
        EXPECT_EQ(t.cantidad(), antes);
    }
}

// Un error del ERP a media carga (aquí, el rol de la clave ya no es un número) tampoco toca el lote
TEST_F(Importa, TextoConErrorDelErpDejaElLote)
{
    QTemporaryDir dir;
    const QString ruta = Archivo(dir, "lista.txt", QByteArray("PRUEBA-2,Tuerca,3\r\n"));
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 7));
    w->lote().sRol = S("x");
    GuionArchivos archivos;
    archivos.agrega(ruta);
    w->ImportaTexto();
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("No fue posible leer los artículos del archivo\r")));
    EXPECT_TRUE(r.ultimo().texto.contains(S("Rol_clave_etiquetas"))) << r.ultimo().texto.toStdString();
    EXPECT_EQ(Cantidades(w->mArt()), (std::map<QString, int>{{QString::number(kLlave), 7}}));
}

// Cancelar a media importación (ya leído un bloque) deja el lote como estaba, con un texto que lo dice
TEST_F(Importa, CancelarDejaElLote)
{
    QTemporaryDir dir;
    const QString texto = Archivo(dir, "lista.txt", QByteArray("PRUEBA-2,Tuerca,3\r\n7509999000035,Baja,1\r\n"));
    const QString libro = Datos("importa.xlsx");
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 7));
    r.limpia();
    const std::map<QString, int> antes{{QString::number(kLlave), 7}};
    int avisos = 0;
    // Se cancela en el segundo aviso de avance: el primer bloque ya se leyó del ERP
    const auto cancela = [&avisos](int hechos, int) { return ++avisos < 2 || hechos == 0; };
    const InformeCarga t = CargaTextoLote(w->lote(), texto, cancela);
    EXPECT_TRUE(t.cancelado);
    EXPECT_GE(avisos, 2);
    EXPECT_EQ(t.texto, S("Se canceló la importación; la lista de artículos quedó como estaba."));
    EXPECT_EQ(Cantidades(w->mArt()), antes);
    avisos = 0;
    const InformeCarga l = CargaLibroLote(w->lote(), libro, ColumnasLibro{}, cancela);
    EXPECT_TRUE(l.cancelado);
    EXPECT_EQ(l.texto, t.texto);
    EXPECT_EQ(Cantidades(w->mArt()), antes);
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();
    // Sin cancelar, el mismo texto sí reemplaza el lote
    EXPECT_FALSE(CargaTextoLote(w->lote(), texto, [](int, int) { return true; }).cancelado);
    EXPECT_EQ(Cantidades(w->mArt()),
              (std::map<QString, int>{{QString::number(kTuerca), 3}, {QString::number(kBaja), 1}}));
}

// No registrados: clave, nombre, cantidad entre la segunda coma y la última, extra al final
TEST_F(Importa, TextoSinRegistro)
{
    e().ajusta({{S("Art s/ registro"), S("S")}});
    QTemporaryDir dir;
    const QString ruta = Archivo(dir, "sin.txt", S("K1,Nombre uno,3,Anaquel 4\nK2,Nombre dos,12000,Caja\n").toUtf8());
    Respondedor r;
    auto w = abre();
    GuionArchivos archivos;
    archivos.agrega(ruta);
    w->ImportaTexto();
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();
    MemTable &t = w->mArt();
    ASSERT_EQ(t.cantidad(), 2);
    ASSERT_TRUE(t.localiza(S("clave"), S("K1")));
    EXPECT_EQ(t.texto(S("articulo")), S("Nombre uno"));
    EXPECT_EQ(t.entero(S("cantidad")), 3);
    EXPECT_EQ(t.texto(S("Localizacion")), S("Anaquel 4"));
    ASSERT_TRUE(t.localiza(S("clave"), S("K2")));
    EXPECT_EQ(t.texto(S("articulo")), S("Nombre dos"));
    EXPECT_EQ(t.entero(S("cantidad")), 9999); // tope de la rejilla
    EXPECT_EQ(t.texto(S("Localizacion")), S("Caja"));
}

// "Exportar": pregunta, escribe la hoja "Cenefa" con su título y la abre
TEST_F(Importa, ExportaLista)
{
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 4));
    RegistroAperturas aperturas;
    r.responde(IDNO);
    w->ExportaLista();
    EXPECT_TRUE(aperturas.rutas().isEmpty());
    r.responde(IDYES);
    w->ExportaLista();
    ASSERT_EQ(aperturas.rutas().size(), 1);
    EXPECT_EQ(r.mensajes().first().texto, S("¿Desea exportar la lista de artículos a Excel?"));
    EXPECT_EQ(r.mensajes().first().titulo, S("Exportar"));
    EXPECT_EQ(r.cuantos(), 2);
    const LibroCalculo libro = LibroCalculo::lee(aperturas.rutas().first());
    EXPECT_TRUE(libro.celda(1, 1).startsWith(S("Cenefa - "))) << libro.celda(1, 1).toStdString();
    EXPECT_TRUE(libro.renglon(3).contains(S("Llave de prueba ñandú")));
    EXPECT_TRUE(libro.renglon(3).contains(S("4")));
    QFile::remove(aperturas.rutas().first());
}

namespace {

// El alta por conjuntos da los mismos renglones que el alta de uno en uno, en pocas sentencias
void ComparaConjuntoConUnoAUno(ErpEtiquetas &e, quint32 acceso)
{
    e.ajusta({{S("AlmacenLocalizacion"),
               QString::number(e.id("SELECT ALMACEN_ID FROM ALMACENES WHERE NOMBRE_ABREV = 'GRAL'"))}});
    Respondedor r;
    std::vector<int> ids;
    {
        Consulta q(e.sesion->fbDatabase, e.sesion->fbViewTrans);
        q.setSql(S("SELECT FIRST 60 ARTICULO_ID FROM ARTICULOS ORDER BY ARTICULO_ID DESC"));
        for (q.ejecuta(); !q.eof(); q.siguiente())
            ids.push_back(int(q.campo(0).entero()));
    }
    ASSERT_GE(ids.size(), 40u);
    auto abreVentana = [acceso, &e] {
        auto w = std::make_unique<Tfcol_Cenefa>(*e.sesion);
        w->Acceso = acceso;
        w->show();
        return w;
    };
    auto uno = abreVentana();
    for (int id : ids)
        ASSERT_TRUE(uno->AgregaArticulo(QString(), id, 2));
    auto conjunto = abreVentana();
    std::vector<LoteEtiquetas::Partida> partidas;
    for (int id : ids)
        partidas.push_back({id, 2, {}, {}, {}});
    partidas.push_back({ids.front(), 0, {}, {}, {}}); // repetido: suma 1 (mínimo)
    RegistroSentencias bitacora;
    const int avisosAntes = r.cuantos(); // los del alta de uno en uno (precios en cero)
    const auto alta = conjunto->lote().AgregaPartidas(partidas, false);
    // El alta por conjuntos no muestra nada: quien la llama reúne y avisa una vez
    EXPECT_EQ(r.cuantos(), avisosAntes) << r.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(alta.agregados, int(ids.size()));
    // Pocas sentencias, no una serie por artículo (60 artículos)
    EXPECT_LE(bitacora.ejecutadas().size(), 6u) << bitacora.ejecutadas().join(S("\n---\n")).toStdString();
    ASSERT_TRUE(uno->AgregaArticulo(QString(), ids.front(), 1));

    MemTable &a = uno->mArt();
    MemTable &b = conjunto->mArt();
    ASSERT_EQ(a.cantidad(), b.cantidad());
    ASSERT_EQ(a.numCampos(), b.numCampos());
    for (int f = 0; f < a.cantidad(); ++f)
        for (int c = 0; c < a.numCampos(); ++c)
            EXPECT_EQ(a.valorEn(f, c), b.valorEn(f, c)) << "renglón " << f << ", " << a.campos()[c].nombre.toStdString();
    int conPrecio = 0;
    for (int f = 0; f < b.cantidad(); ++f)
        conPrecio += b.valorEn(f, S("Precio1")).value<Moneda>() > Moneda() ? 1 : 0;
    EXPECT_GT(conPrecio, b.cantidad() / 2); // precios con impuestos de verdad, no ceros iguales
}

} // namespace

TEST_F(Importa, ConjuntoIgualQueUnoAUno)
{
    ComparaConjuntoConUnoAUno(e(), 0xFFFF);
}

// Tras cambiar las listas de precios (otra estructura del lote) el alta por conjuntos usa la nueva
TEST_F(Importa, ConjuntoTrasCambiarLaEstructura)
{
    Respondedor r;
    auto w = abre();
    LoteEtiquetas &l = w->lote();
    ASSERT_EQ(l.tIDPrecio.size(), 2);
    const QString segunda = l.tIDPrecio.takeLast();
    l.ArmaCampos();
    l.Limpia();
    ASSERT_EQ(l.AgregaPartidas({{kLlave, 1, {}, {}, {}}}, false).agregados, 1); // con una lista
    l.tIDPrecio << segunda;
    l.ArmaCampos();
    l.Limpia();
    ASSERT_TRUE(l.AgregaArticulo(QString(), kLlave, 1)); // prepara la del alta de uno
    ASSERT_EQ(l.AgregaPartidas({{kTuerca, 1, {}, {}, {}}}, false).agregados, 1);
    MemTable &t = w->mArt();
    ASSERT_TRUE(t.busca(S("ID"), kTuerca));
    // Importes exactos, no números de punto flotante
    EXPECT_EQ(t.valor(S("Precio1")).userType(), qMetaTypeId<Moneda>());
    EXPECT_EQ(t.moneda(S("Precio1")), Moneda::deTexto(S("50")));
    EXPECT_EQ(t.moneda(S("Precio2")), Moneda::deTexto(S("40")));
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();
}

// Las otras formas del procedimiento de precios del ERP (10, 11 y 12 parámetros)
class ConjuntoPorVersion : public PruebaLote, public testing::WithParamInterface<int>
{
protected:
    static void SetUpTestSuite() {}
    void SetUp() override
    {
        ErpPrueba::Opciones o;
        o.paramsPrecio = GetParam();
        o.empresas = {S("Ferreteria_Demo")};
        creaErp(o);
        PruebaLote::SetUp();
    }
};

TEST_P(ConjuntoPorVersion, IgualQueUnoAUno)
{
    ComparaConjuntoConUnoAUno(e(), 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Precio, ConjuntoPorVersion, testing::Values(10, 11, 12));
