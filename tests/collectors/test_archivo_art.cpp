// ART.TXT de las colectoras: texto de cada parte, archivo completo de una empresa (ventana y
// herramienta de línea de órdenes), subida con un ptComm sustituto y lectura de conteo.txt
#include "BasePrueba.h"
#include "Entorno.h"
#include "ErpPrueba.h"
#include "Respondedor.h"
#include "SesionPrueba.h"

#include "app/Sesion.h"
#include "platform/Shell.h"
#include "collectors/ArchivoArticulos.h"
#include "collectors/Colectora.h"
#include "collectors/col_articulos.h"
#include "db/Registro.h"
#include "db/fbConexion.h"
#include "db/fbScript.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Literals such as "Ñ1" are UTF-8, so they are decoded explicitly instead of relying on a default
// codec.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to
// esperado() instead of aborting the test.
QByteArray Lee(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT inside a void helper only leaves the helper; the calling test keeps running after a
// failed open.
void Escribe(const QString &ruta, const QByteArray &datos)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(datos);
}

// Artículos de la prueba sobre una empresa sin artículos (sólo catálogos)
const char *kArticulos = R"SQL(
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910001, 'Tornillo, 1/4');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910002, 'Clavo de 2 pulgadas');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910003, 'Clavo chico');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910004, 'Piñata, ñandú ' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'grande');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910005, 'Artículo con precio negativo');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910006, 'Artículo sin precio');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910007, 'Pegamento de contacto');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910008, 'Clave con coma');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910009, 'Clave vacía');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910010, 'Sin ninguna clave');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910011, 'Variante uno');
INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (910012, 'Variante dos');
INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID)
  SELECT c.CLAVE, c.ID, (SELECT MIN(ROL_CLAVE_ART_ID) FROM ROLES_CLAVES_ARTICULOS)
    FROM (SELECT CAST('A1' AS VARCHAR(20)) AS CLAVE, 910001 AS ID FROM RDB$DATABASE
          UNION ALL SELECT '7501', 910001 FROM RDB$DATABASE
          UNION ALL SELECT 'X1', 910002 FROM RDB$DATABASE
          UNION ALL SELECT 'x1', 910003 FROM RDB$DATABASE
          UNION ALL SELECT 'N1', 910004 FROM RDB$DATABASE
          UNION ALL SELECT 'NEG1', 910005 FROM RDB$DATABASE
          UNION ALL SELECT 'SINPRECIO', 910006 FROM RDB$DATABASE
          UNION ALL SELECT 'Z9', 910007 FROM RDB$DATABASE
          UNION ALL SELECT 'C,1', 910008 FROM RDB$DATABASE
          UNION ALL SELECT '', 910009 FROM RDB$DATABASE
          UNION ALL SELECT 'bB', 910011 FROM RDB$DATABASE
          UNION ALL SELECT 'Bb', 910012 FROM RDB$DATABASE) c;
INSERT INTO PRECIOS_ARTICULOS (ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, MONEDA_ID)
  SELECT p.ID, (SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE ID_INTERNO = 'L'), p.PRECIO,
         (SELECT MONEDA_ID FROM MONEDAS WHERE ES_MONEDA_LOCAL = 'S')
    FROM (SELECT 910001 AS ID, 12.5 AS PRECIO FROM RDB$DATABASE
          UNION ALL SELECT 910002, 100 FROM RDB$DATABASE
          UNION ALL SELECT 910003, 5 FROM RDB$DATABASE
          UNION ALL SELECT 910004, 0.3333 FROM RDB$DATABASE
          UNION ALL SELECT 910005, -5 FROM RDB$DATABASE
          UNION ALL SELECT 910007, 123.45678 FROM RDB$DATABASE
          UNION ALL SELECT 910008, 1 FROM RDB$DATABASE) p;
COMMIT;
)SQL";

class ArchivoArt : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Raw pointers in static members keep the directory, the environment and the session alive
        // across all tests; TearDownTestSuite deletes them in reverse order.
        s_dir = new QTemporaryDir();
        qputenv("XDG_CONFIG_HOME", s_dir->path().toUtf8());
        // Both XDG locations point into the suite's temporary directory, so nothing is read from
        // or written to the real user folders.
        qputenv("XDG_DATA_HOME", (s_dir->path() + S("/datos")).toUtf8());
        ErpPrueba::Opciones o;
        o.demo = false;
        s_erp = new ErpPrueba::Erp(ErpPrueba::crea(o));
        // On failure s_sesion stays null, and SetUp reports s_erp->error in each test instead of
        // stopping here.
        if (!s_erp->ok)
            return;
        {
            auto c = BasePrueba::conecta(s_erp->empresaBd());
            Script guion(*c);
            guion.setTexto(QString::fromUtf8(kArticulos));
            guion.ejecuta();
        }
        QString error;
        // release() hands ownership of the session to s_sesion, which TearDownTestSuite deletes.
        s_sesion = SesionPrueba::abre(*s_erp, {}, &error).release();
    }
    static void TearDownTestSuite()
    {
        delete s_sesion;
        s_sesion = nullptr;
        delete s_erp;
        s_erp = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_erp->ok) << s_erp->error.toStdString();
        ASSERT_TRUE(s_sesion);
        // Each test starts without ART.TXT, so a file left by an earlier test cannot satisfy a
        // comparison; listaprecios1 is reset because one test sets it to "0" and then to empty.
        QFile::remove(RutaColectora(S(kArchivoArt)));
        ajusta(S("listaprecios1"), QString::number(listaL()));
    }
    static Sesion &sesion() { return *s_sesion; }
    static void ajusta(const QString &nombre, const QString &valor)
    {
        sesion().registro().escribe(S("Etiquetas"), nombre, valor);
    }
    static int listaL()
    {
        // Reads through the session's view transaction the PRECIOS_EMPRESA_ID of the list whose
        // ID_INTERNO is 'L', the same list kArticulos fills with prices.
        Consulta q(sesion().fbDatabase, sesion().fbViewTrans);
        q.setSql(S("SELECT PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA WHERE ID_INTERNO = 'L'"));
        q.ejecuta();
        return int(q.campo(0).entero());
    }
    // The expected bytes come from a reference file in the source tree; if it is missing, Lee
    // returns an empty array and every comparison fails.
    static QByteArray esperado() { return Lee(Entorno::fuentes() + S("/tests/collectors/datos/ART_esperado.txt")); }
    // Sustituto de ptComm copiado a una carpeta de la prueba (con permiso de ejecución)
    static QString sustituto(const QTemporaryDir &dir)
    {
        // The script goes into its own ptcomm subfolder because the upload test expects that
        // folder, the program's absolute path, as the first recorded line.
        const QString destino = dir.path() + S("/ptcomm/ptcomm.sh");
        QDir().mkpath(dir.path() + S("/ptcomm"));
        QFile::copy(Entorno::fuentes() + S("/tests/collectors/ptcomm_sustituto.sh"), destino);
        // Sets owner read, write and execute only, so the copied script can be started as a
        // program.
        QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return destino;
    }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline ErpPrueba::Erp *s_erp = nullptr;
    static inline Sesion *s_sesion = nullptr;
};

} // namespace

// Precio: texto decimal más corto, cuatro decimales a lo más, negativo como 0
TEST(PartesArt, PrecioNombreYClave)
{
    // Prices are in ten-thousandths: 3333 gives "0.3333", 125000 gives "12.5" with the trailing
    // zeros dropped, 12345678900 gives "1234567.89", and -50000 gives "0".
    const struct
    {
        qint64 diezmilesimas;
        const char *texto;
    } precios[] = {{1000000, "100"}, {3333, "0.3333"}, {125000, "12.5"}, {-50000, "0"}, {0, "0"},
                   {1, "0.0001"},    {12345678900, "1234567.89"}, {10, "0.001"}};
    for (const auto &p : precios)
        EXPECT_EQ(TextoPrecioArt(Moneda::deDiezmilesimas(p.diezmilesimas)), QByteArray(p.texto)) << p.texto;

    // Commas are removed, and so are CR and LF anywhere in the name, so "a,b\r\nc\rd\ne," becomes
    // "abcde".
    EXPECT_EQ(NombreArt("Tornillo, 1/4"), QByteArray("Tornillo 1/4"));
    EXPECT_EQ(NombreArt("a,b\r\nc\rd\ne,"), QByteArray("abcde"));
    EXPECT_EQ(RevisaClaveArt(""), EstadoClaveArt::Vacia);
    EXPECT_EQ(RevisaClaveArt("A1"), EstadoClaveArt::Valida);
    // A key with a comma, CR or LF is Invalida, while an empty key is reported apart as Vacia.
    for (const char *mala : {"A,1", "A\r1", "A\n1", ","})
        EXPECT_EQ(RevisaClaveArt(mala), EstadoClaveArt::Invalida) << mala;

    // Surrounding spaces are ignored; empty text, zero, negative numbers and non-numbers all throw
    // ErrorColectora.
    EXPECT_EQ(ListaPreciosArt(S(" 42 ")), 42);
    for (const char *malo : {"", "0", "-3", "abc"})
        EXPECT_THROW(ListaPreciosArt(S(malo)), ErrorColectora) << malo;
}

// conteo.txt: codificación por marca de orden de bytes y renglones mal formados
TEST(Conteo, RenglonesYCodificacion)
{
    const QByteArray texto = QByteArray("A1,3\r\n") + "\r\n" + "sin coma\r\n" + ",5\r\n" + "B2,abc\r\n" + "B3,-4\r\n" +
                             "B4,100000\r\n" + "B5,0\r\n" + "B6, 12 \r\n" + "\xD1" "1,2\n" + "B7,9999";
    const ResultadoConteo r = LeeConteo(texto);
    ASSERT_EQ(r.lineas.size(), 5);
    const QList<QPair<QString, int>> esperado = {
        {S("A1"), 3}, {S("B5"), 1}, {S("B6"), 12}, {S("Ñ1"), 2}, {S("B7"), 9999}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.lineas[i].clave, esperado[i].first);
        EXPECT_EQ(r.lineas[i].cantidad, esperado[i].second);
    }
    ASSERT_EQ(r.malas.size(), 5) << r.malas.join(S("|")).toStdString();
    EXPECT_TRUE(r.malas[0].startsWith(S("renglón 3: \"sin coma\"")));
    EXPECT_TRUE(r.malas[1].contains(S("sin clave")));
    EXPECT_TRUE(r.malas[2].contains(S("no es un número entero")));
    EXPECT_TRUE(r.malas[3].contains(S("negativa")));
    EXPECT_TRUE(r.malas[4].contains(S("mayor de 9999")));

    // Con marca de orden de bytes: UTF-8 y UTF-16
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + S("Ñ1,4\r\n").toUtf8();
    ASSERT_EQ(LeeConteo(utf8).lineas.size(), 1);
    EXPECT_EQ(LeeConteo(utf8).lineas[0].clave, S("Ñ1"));
    // The encoder writes the UTF-16LE byte order mark in front of the text, and LeeConteo must
    // detect it from that mark.
    QStringEncoder u16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray utf16 = u16(S("Ñ2,5\r\n"));
    ASSERT_EQ(LeeConteo(utf16).lineas.size(), 1);
    EXPECT_EQ(LeeConteo(utf16).lineas[0].clave, S("Ñ2"));
    EXPECT_EQ(LeeConteo(utf16).lineas[0].cantidad, 5);
}

TEST(Colectora, ArgumentosDePtComm)
{
    // The order is fixed: /exit, then the port, the address and the full batch path.
    EXPECT_EQ(ArgumentosPtComm(1, S("A"), S("/datos/Tolvanix/Etiquetas/batch_ht.txt")),
              QStringList({S("/exit"), S("/comport:1"), S("/ptaddr:A"), S("/batch:/datos/Tolvanix/Etiquetas/batch_ht.txt")}));
    EXPECT_EQ(PuertoColectora(S("3")), 3);
    // "3" is accepted, while empty text, 0, non-numbers, negatives and 300 throw ErrorColectora.
    for (const char *malo : {"", "0", "x", "-1", "300"})
        EXPECT_THROW(PuertoColectora(S(malo)), ErrorColectora) << malo;
    // Empty, nonexistent and relative paths are all rejected.
    EXPECT_FALSE(ProgramaEjecutable(QString()));
    EXPECT_FALSE(ProgramaEjecutable(S("/no/existe/ptcomm")));
    EXPECT_FALSE(ProgramaEjecutable(S("relativo.sh")));
}

// El archivo de la empresa byte a byte; un fallo a la mitad deja el anterior intacto
TEST_F(ArchivoArt, ArchivoDeLaEmpresaByteAByte)
{
    const QString ruta = RutaColectora(S(kArchivoArt));
    GeneradorArt g(sesion().fbDatabase, sesion().fbViewTrans);
    QStringList bitacora;
    g.ponBitacora([&](const QString &r) { bitacora << r; });
    // genera writes to ruta and returns counts: here 8 lines written, 1 article without a key and
    // the invalid key "C,1".
    const ResultadoArt r = g.genera(listaL(), ruta);
    EXPECT_EQ(Lee(ruta), esperado());
    EXPECT_EQ(r.lineas, 8);
    EXPECT_EQ(r.sinClave, 1);
    EXPECT_EQ(r.clavesInvalidas, QStringList{S("C,1")});
    // The second entry is an empty line, and "Creando el archivo" comes after "Inicia".
    EXPECT_EQ(bitacora.mid(0, 4), QStringList({S("Inicia"), QString(), S("Creando el archivo"), S("  Total 8 artículos")}));
    EXPECT_TRUE(bitacora.contains(S("Se omitieron 1 porque no tienen clave")));
    EXPECT_TRUE(bitacora.contains(S("  C,1")));

    // Conexión cortada desde el servidor al empezar: error y el archivo anterior no cambia
    Conexion otra;
    otra.setBase(s_erp->empresaBd());
    PonParametrosErp(otra, Entorno::usuario(), Entorno::clave());
    otra.conecta();
    Transaccion t(otra);
    GeneradorArt g2(otra, t);
    g2.ponBitacora([&](const QString &renglon) {
        // "Inicia" is logged before "Creando el archivo", so the connection is cut after
        // generation starts but before the file is written.
        if (renglon == S("Inicia")) {
            // Otra conexión corta ésta desde el servidor
            Consulta mata(sesion().fbDatabase, sesion().fbUpdateTrans);
            // Deleting a row from Firebird's MON$ATTACHMENTS disconnects that attachment on the
            // server; the commit below applies it.
            mata.setSql(S("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id"));
            mata.asigna(S("id"), otra.idConexion());
            mata.ejecuta();
            sesion().fbUpdateTrans.confirma();
        }
    });
    EXPECT_ANY_THROW(g2.genera(listaL(), ruta));
    EXPECT_EQ(Lee(ruta), esperado());
    // The output stays byte for byte the same as after the first run, and no ruta.tmp file is left
    // next to it.
    EXPECT_FALSE(QFileInfo::exists(ruta + S(".tmp")));
}

// La ventana: "Generar el archivo" con su bitácora; listaprecios1 en 0 o vacía se rechaza
TEST_F(ArchivoArt, VentanaGeneraYRechazaListaVacia)
{
    Respondedor r;
    Tfcol_articulos w(sesion());
    // 0x7 enables both "Generar el archivo" and the upload, while 0x1 below disables both.
    w.Acceso = 0x7;
    w.show();
    ASSERT_TRUE(w.bGenerar->isEnabled());
    QTest::mouseClick(w.bGenerar, Qt::LeftButton);
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(S("|")).toStdString();
    EXPECT_EQ(Lee(RutaColectora(S(kArchivoArt))), esperado());
    EXPECT_TRUE(w.vLog->toPlainText().contains(S("  Total 8 artículos")));
    EXPECT_TRUE(w.bGenerar->isEnabled());

    // Both "0" and empty give exactly one message naming listaprecios1 and write no file, and the
    // button is enabled again afterwards.
    for (const char *lista : {"0", ""}) {
        QFile::remove(RutaColectora(S(kArchivoArt)));
        ajusta(S("listaprecios1"), S(lista));
        r.limpia();
        QTest::mouseClick(w.bGenerar, Qt::LeftButton);
        ASSERT_EQ(r.cuantos(), 1) << lista;
        EXPECT_TRUE(r.ultimo().texto.contains(S("listaprecios1")));
        EXPECT_FALSE(QFile::exists(RutaColectora(S(kArchivoArt))));
        EXPECT_TRUE(w.bGenerar->isEnabled());
    }

    // Sin el permiso "Generar archivo" ni "Subir a la colectora"
    Tfcol_articulos consulta(sesion());
    consulta.Acceso = 0x1;
    consulta.show();
    EXPECT_FALSE(consulta.bGenerar->isEnabled());
    EXPECT_FALSE(consulta.bSubir->isEnabled());
}

// "HT-630" y "PT-630": el sustituto recibe exactamente los argumentos, en la carpeta de ptComm
TEST_F(ArchivoArt, SubeConLosArgumentosExactos)
{
    QTemporaryDir dir;
    const QString programa = sustituto(dir);
    const QString registro = dir.path() + S("/argumentos.txt");
    // The test waits for this file to appear and reads the recorded argument lines from it, one
    // per line; PTCOMM_MODO is removed for a plain run.
    qputenv("PTCOMM_REGISTRO", registro.toUtf8());
    qunsetenv("PTCOMM_MODO");
    ajusta(S("exe_ptcomm"), programa);
    ajusta(S("com"), S("2"));
    ajusta(S("pt_address"), S("B"));
    // SetUp removed ART.TXT, so one is written for the upload to find.
    Escribe(RutaColectora(S(kArchivoArt)), "A1,x,1\r\n");

    Respondedor r;
    Tfcol_articulos w(sesion());
    w.Acceso = 0x7;
    w.show();
    // La ruta viene de los ajustes compartidos: esta estación la confirma viéndola; "No" no arranca nada
    r.responde(IDNO);
    w.aHT630->trigger();
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_TRUE(r.ultimo().texto.contains(QFileInfo(programa).canonicalFilePath())) << r.ultimo().texto.toStdString();
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(registro));
    r.limpia();
    const struct
    {
        QAction *accion;
        const char *guion;
    } casos[] = {{w.aHT630, "batch_ht.txt"}, {w.aPT630, "batch_pt.txt"}};
    for (const auto &c : casos) {
        QFile::remove(registro);
        c.accion->trigger();
        // Waits up to 10 s for the process; the first recorded line is the program's folder,
        // followed by the four arguments with the batch path under CarpetaColectora.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(registro); }, 10000)) << c.guion;
        const QStringList renglones = QString::fromUtf8(Lee(registro)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(renglones,
                  QStringList({QFileInfo(programa).absolutePath(), S("/exit"), S("/comport:2"), S("/ptaddr:B"),
                               S("/batch:") + CarpetaColectora() + S("/") + S(c.guion)}));
    }
    // Se preguntó una vez (con Sí queda anotada y ya no se pregunta)
    EXPECT_EQ(r.cuantos(), 1) << r.textos().join(S("|")).toStdString();
    EXPECT_EQ(RevisaPrograma(programa), EstadoPrograma::Confirmado);

    // Programa inexistente o sin permiso de ejecución: el aviso, y nada arranca
    QFile::remove(registro);
    // Removing the execute bit and then pointing to a missing file each give the same single
    // error, and nothing is started.
    QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner);
    for (const QString &malo : {programa, dir.path() + S("/no-existe")}) {
        ajusta(S("exe_ptcomm"), malo);
        r.limpia();
        w.aHT630->trigger();
        ASSERT_EQ(r.cuantos(), 1);
        EXPECT_EQ(r.ultimo().texto, S("No fue posible actualizar los artículos en la colectora"));
        EXPECT_EQ(r.ultimo().titulo, S("Error"));
    }
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(registro));
}

// etiquetas-colectora escribe el mismo archivo que la ventana
TEST_F(ArchivoArt, HerramientaDeLineaDeOrdenes)
{
    // The tool must have been built next to the test executable.
    const QString programa = QCoreApplication::applicationDirPath() + S("/etiquetas-colectora");
    ASSERT_TRUE(QFile::exists(programa)) << "compile el objetivo etiquetas-colectora";
    QTemporaryDir dir;
    const QString salida = dir.path() + S("/ART.TXT");
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // The password is passed through ETIQUETAS_CLAVE instead of the command line.
    entorno.insert(S("ETIQUETAS_CLAVE"), Entorno::clave());
    // corre runs the tool with the database, the user, --salida and extra arguments, waits up to
    // 60 s, can capture stderr, and returns the exit code.
    const auto corre = [&](const QStringList &extra, QByteArray *err = nullptr) {
        QProcess p;
        p.setProcessEnvironment(entorno);
        p.start(programa, QStringList{s_erp->empresaBd(), Entorno::usuario(), S("--salida"), salida} + extra);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (err)
            *err = p.readAllStandardError();
        return p.exitCode();
    };
    EXPECT_EQ(corre({}), 0);
    EXPECT_EQ(Lee(salida), esperado());

    QFile::remove(salida);
    EXPECT_EQ(corre({S("--lista"), QString::number(listaL())}), 0);
    EXPECT_EQ(Lee(salida), esperado());

    QFile::remove(salida);
    QByteArray err;
    // --lista 0 exits with 1, names listaprecios1 on stderr and leaves no output file.
    EXPECT_EQ(corre({S("--lista"), S("0")}, &err), 1);
    EXPECT_TRUE(QString::fromUtf8(err).contains(S("listaprecios1"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(salida));
}
