// "Colectora" de la ventana de etiquetas: ptComm sustituto, conteo.txt y el lote
#include "../labels/LotePrueba.h"
#include "Respondedor.h"

#include "collectors/Colectora.h"
#include "common/Dialogos.h"
#include "platform/Shell.h"
#include "db/MemTable.h"

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace LotePrueba;

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// El proceso sigue vivo (un zombi cuenta como terminado)
bool Vivo(const QByteArray &pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
    if (pid.trimmed().isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const int fin = stat.lastIndexOf(')');
    return fin > 0 && stat.mid(fin + 2, 1) != "Z";
}

QByteArray Lee(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Descarga : public PruebaLote
{
protected:
    void SetUp() override
    {
        PruebaLote::SetUp();
        m_dir = std::make_unique<QTemporaryDir>();
        m_programa = m_dir->path() + S("/ptcomm/ptcomm.sh");
        QDir().mkpath(m_dir->path() + S("/ptcomm"));
        QFile::copy(Entorno::fuentes() + S("/tests/collectors/ptcomm_sustituto.sh"), m_programa);
        QFile::setPermissions(m_programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_registro = m_dir->path() + S("/argumentos.txt");
        m_conteo = m_dir->path() + S("/conteo_origen.txt");
        qputenv("PTCOMM_REGISTRO", m_registro.toUtf8());
        qputenv("PTCOMM_CONTEO", m_conteo.toUtf8());
        qunsetenv("PTCOMM_MODO");
        QFile::remove(RutaColectora(S(kConteo)));
        QFile::remove(RutaColectora(S("conteo.anterior.txt")));
        e().ajusta({{S("exe_ptcomm"), m_programa}, {S("com"), S("4")}, {S("pt_address"), S("C")}});
        ASSERT_TRUE(RecuerdaPrograma(m_programa)); // esta estación ya lo aceptó
    }
    void conteo(const QByteArray &texto)
    {
        QFile f(m_conteo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }
    QStringList argumentos() const
    {
        return QString::fromUtf8(Lee(m_registro)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Renglones del lote: id -> etiquetas
    static std::map<int, int> lote(Tfcol_Cenefa &w)
    {
        std::map<int, int> r;
        MemTable &t = w.mArt();
        for (int i = 0; i < t.cantidad(); ++i) {
            t.irAFila(i);
            r[int(t.entero(S("ID")))] = int(t.entero(S("cantidad")));
        }
        return r;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_programa, m_registro, m_conteo;
};

} // namespace

// Las cantidades de las claves de un artículo se suman en un renglón; los renglones malos
// se listan en un solo aviso; el sustituto recibe los argumentos exactos
TEST_F(Descarga, ConteoReemplazaElLote)
{
    conteo(QByteArray("PRUEBA-\xD1") + "1,3\r\n7509999000011,2\r\n7509999000011,1\r\nsin coma\r\n\r\n" +
           "PRUEBA-2,0\r\nPRUEBA-2,abc\r\nPRUEBA-2,-4\r\nNO-EXISTE,1\r\n");
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kBaja, 5)); // lote anterior: se reemplaza
    r.limpia();
    QTest::mouseClick(w->bColectora, Qt::LeftButton);

    EXPECT_EQ(argumentos(), QStringList({QFileInfo(m_programa).absolutePath(), S("/exit"), S("/comport:4"),
                                         S("/ptaddr:C"), S("/batch:") + CarpetaColectora() + S("/batch_up.txt")}));
    EXPECT_EQ(lote(*w), (std::map<int, int>{{kLlave, 6}, {kTuerca, 1}}));
    ASSERT_EQ(r.cuantos(), 2) << r.textos().join(S("|")).toStdString();
    EXPECT_EQ(r.mensajes()[0].texto, S("¿Desea cargar los artículos de la colectora?"));
    EXPECT_EQ(r.mensajes()[0].titulo, S("Colectora"));
    const QString aviso = r.mensajes()[1].texto;
    EXPECT_TRUE(aviso.startsWith(S("Se cargaron 2 artículos de la colectora."))) << aviso.toStdString();
    for (const char *parte : {"renglón 4: \"sin coma\"", "PRUEBA-2,abc", "PRUEBA-2,-4", "NO-EXISTE"})
        EXPECT_TRUE(aviso.contains(S(parte))) << parte;
    // La clave con que entró el artículo es la primera del conteo
    ASSERT_TRUE(w->mArt().busca(S("ID"), kLlave));
    EXPECT_EQ(w->mArt().texto(S("clave")), S("PRUEBA-Ñ1"));
}

// Un conteo anterior nunca se carga como nuevo; si ptComm falla, se agota el tiempo, se
// cancela o el conteo no trae nada útil, el lote queda como estaba y se avisa
TEST_F(Descarga, FallosDejanElLoteIntacto)
{
    struct Caso
    {
        const char *nombre;
        const char *modo;
        QByteArray conteo; // lo que escribiría ptComm
        bool cancela;
        const char *aviso;
    };
    const Caso casos[] = {
        {"ptComm falla", "falla", "PRUEBA-2,7\r\n", false, "terminó con el código 3"},
        {"tiempo agotado", "duerme", "PRUEBA-2,7\r\n", false, "no terminó a tiempo"},
        {"cancelado", "duerme", "PRUEBA-2,7\r\n", true, "Se canceló"},
        {"sin conteo nuevo", "", {}, false, "no envió el archivo de conteo"},
        {"conteo sin nada útil", "", "sin coma\r\nPRUEBA-2,-1\r\n", false, "la lista de artículos no cambió"},
    };
    const int limite = PonLimiteDescarga(1500);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        qputenv("PTCOMM_MODO", c.modo);
        if (c.conteo.isNull())
            qunsetenv("PTCOMM_CONTEO");
        else {
            qputenv("PTCOMM_CONTEO", m_conteo.toUtf8());
            conteo(c.conteo);
        }
        // Conteo viejo en la carpeta: se aparta y no se carga
        {
            QFile viejo(RutaColectora(S(kConteo)));
            ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
            viejo.write("PRUEBA-2,9\r\n");
        }
        GuionDialogos guion(QDialog::Rejected);
        guion.agrega([&](QDialog &d) {
            if (c.cancela)
                QTimer::singleShot(300, &d, [&d] { static_cast<TfEsperaProceso &>(d).bCancelar()->click(); });
            return d.exec();
        });
        Respondedor r;
        auto w = abre();
        ASSERT_TRUE(w->AgregaArticulo(QString(), kBaja, 5));
        r.limpia();
        QTest::mouseClick(w->bColectora, Qt::LeftButton);
        EXPECT_EQ(lote(*w), (std::map<int, int>{{kBaja, 5}}));
        ASSERT_EQ(r.cuantos(), 2) << r.textos().join(S("|")).toStdString();
        EXPECT_TRUE(r.ultimo().texto.contains(S(c.aviso))) << r.ultimo().texto.toStdString();
        EXPECT_EQ(Lee(RutaColectora(S("conteo.anterior.txt"))), QByteArray("PRUEBA-2,9\r\n"));
        // Lo que arrancó el programa detenido también se detuvo
        if (QByteArray(c.modo) == "duerme") {
            const QByteArray hijo = Lee(m_registro + S(".pid"));
            EXPECT_FALSE(hijo.isEmpty());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Vivo(hijo); }, 3000)) << hijo.toStdString();
            QFile::remove(m_registro + S(".pid"));
        }
    }
    PonLimiteDescarga(limite);
    qunsetenv("PTCOMM_MODO");
}

// Con artículos no registrados sólo se avisa; con No a la pregunta no arranca nada
TEST_F(Descarga, NoRegistradosYRespuestaNo)
{
    conteo("PRUEBA-2,7\r\n");
    {
        e().ajusta({{S("Art s/ registro"), S("S")}});
        Respondedor r;
        auto w = abre();
        QTest::mouseClick(w->bColectora, Qt::LeftButton);
        ASSERT_GE(r.cuantos(), 1);
        EXPECT_EQ(r.ultimo().texto, S("Tiene activa la configuración para articulos no registrados."));
        EXPECT_FALSE(QFile::exists(m_registro));
    }
    e().ajusta({{S("Art s/ registro"), S("N")}});
    Respondedor r(IDNO);
    auto w = abre();
    QTest::mouseClick(w->bColectora, Qt::LeftButton);
    EXPECT_EQ(r.cuantos(), 1);
    EXPECT_FALSE(QFile::exists(m_registro));
    EXPECT_EQ(w->mArt().cantidad(), 0);
}

// Un error del ERP a media carga (aquí, el rol de la clave ya no es un número) deja el lote
// como estaba: el conteo sólo lo reemplaza cuando todo se leyó
TEST_F(Descarga, ErrorDelErpDejaElLote)
{
    conteo("PRUEBA-2,7\r\n7509999000011,2\r\n");
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kBaja, 5));
    r.limpia();
    w->lote().sRol = S("x");
    QTest::mouseClick(w->bColectora, Qt::LeftButton);
    EXPECT_EQ(lote(*w), (std::map<int, int>{{kBaja, 5}}));
    ASSERT_EQ(r.cuantos(), 2) << r.textos().join(S("|")).toStdString();
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("No fue posible leer los artículos en la colectora")))
        << r.ultimo().texto.toStdString();
    EXPECT_TRUE(r.ultimo().texto.contains(S("Rol_clave_etiquetas"))) << r.ultimo().texto.toStdString();
}

// Una ruta de ptComm que esta estación no ha aceptado se confirma mostrándola; "No" no arranca nada
TEST_F(Descarga, ProgramaNuevoSeConfirma)
{
    conteo("PRUEBA-2,7\r\n");
    const QString otro = m_dir->path() + S("/ptcomm/otro.sh");
    ASSERT_TRUE(QFile::copy(m_programa, otro));
    QFile::setPermissions(otro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    e().ajusta({{S("exe_ptcomm"), otro}});
    Respondedor r;
    auto w = abre();
    r.responde(IDYES).responde(IDNO); // sí a cargar, no al programa nuevo
    QTest::mouseClick(w->bColectora, Qt::LeftButton);
    ASSERT_EQ(r.cuantos(), 2) << r.textos().join(S("|")).toStdString();
    EXPECT_TRUE(r.ultimo().texto.contains(QFileInfo(otro).canonicalFilePath())) << r.ultimo().texto.toStdString();
    EXPECT_FALSE(QFile::exists(m_registro));
    EXPECT_EQ(w->mArt().cantidad(), 0);
    EXPECT_EQ(RevisaPrograma(otro), EstadoPrograma::Nuevo);
}
