-- CNmPncor database, SQLite dialect.
-- Date-times are TIMESTAMP columns holding text "YYYY-MM-DD HH:MM:SS" and
-- nothing else, since the statements compare date-times as text: datetime()
-- with a modifier rebuilds the text from the day number, so it gives back the
-- very value only for a real date-time written in that form.
-- Fixed texts (CHAR) compare without trailing blanks, as PostgreSQL does.
-- Text sizes are checked so that SQLite refuses what PostgreSQL refuses
-- (PostgreSQL drops blanks beyond the size instead of refusing them).
-- Statements end with a semicolon at the end of a line.

-- Companies; the error report prints BMP_REPO as the company logo.
CREATE TABLE GN_EMPRE (
  COD_EMPR SMALLINT NOT NULL PRIMARY KEY,
  INI_EMPR CHAR(10) COLLATE RTRIM NOT NULL CHECK (length(rtrim(INI_EMPR, ' ')) <= 10),
  NOM_EMPR CHAR(80) COLLATE RTRIM NOT NULL CHECK (length(rtrim(NOM_EMPR, ' ')) <= 80),
  BMP_REPO BLOB,
  NIT_EMPR REAL NOT NULL,
  PAI_EMPR SMALLINT
);

-- Program master.
CREATE TABLE GN_PROGR (
  COD_PROG CHAR(8) COLLATE RTRIM NOT NULL PRIMARY KEY CHECK (length(rtrim(COD_PROG, ' ')) <= 8),
  NOM_PROG VARCHAR(80) CHECK (length(rtrim(NOM_PROG, ' ')) <= 80)
);

-- Error-log detail. The log's key is (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG,
-- RMT_ERRO, RMT_THRD); SQLite generates RMT_ERRO only as the table's single
-- integer key, which is unique by itself.
CREATE TABLE GN_DLOGE (
  ACT_USUA VARCHAR(8) NOT NULL CHECK (length(rtrim(ACT_USUA, ' ')) <= 8),
  ACT_HORA TIMESTAMP NOT NULL CHECK (datetime(ACT_HORA, '+0 days') IS ACT_HORA),
  ACT_ESTA CHAR(1) COLLATE RTRIM NOT NULL CHECK (length(rtrim(ACT_ESTA, ' ')) <= 1),
  COD_EMPR SMALLINT NOT NULL,
  RMT_LOGP INTEGER NOT NULL,
  COD_USUA CHAR(8) COLLATE RTRIM NOT NULL CHECK (length(rtrim(COD_USUA, ' ')) <= 8),
  COD_PROG CHAR(8) COLLATE RTRIM NOT NULL CHECK (length(rtrim(COD_PROG, ' ')) <= 8),
  FEC_PROC TIMESTAMP NOT NULL CHECK (datetime(FEC_PROC, '+0 days') IS FEC_PROC),
  RMT_ERRO INTEGER PRIMARY KEY AUTOINCREMENT,
  RMT_THRD INTEGER NOT NULL,
  TXT_ERRO TEXT
);
CREATE INDEX GN_DLOGE_SESION ON GN_DLOGE (COD_EMPR, RMT_LOGP);

-- Process-log header, one row per log session.
CREATE TABLE GN_LOGPR (
  ACT_USUA VARCHAR(8) CHECK (length(rtrim(ACT_USUA, ' ')) <= 8),
  ACT_HORA TIMESTAMP CHECK (ACT_HORA IS NULL OR datetime(ACT_HORA, '+0 days') IS ACT_HORA),
  ACT_ESTA CHAR(1) COLLATE RTRIM CHECK (length(rtrim(ACT_ESTA, ' ')) <= 1),
  COD_EMPR SMALLINT NOT NULL,
  RMT_LOGP INTEGER NOT NULL,
  COD_USUA CHAR(8) COLLATE RTRIM NOT NULL CHECK (length(rtrim(COD_USUA, ' ')) <= 8),
  COD_PROG CHAR(8) COLLATE RTRIM NOT NULL CHECK (length(rtrim(COD_PROG, ' ')) <= 8),
  FEC_PROC TIMESTAMP CHECK (FEC_PROC IS NULL OR datetime(FEC_PROC, '+0 days') IS FEC_PROC),
  PRIMARY KEY (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG)
);

-- Process registration.
CREATE TABLE GN_RGPRO (
  ACT_USUA VARCHAR(8) CHECK (length(rtrim(ACT_USUA, ' ')) <= 8),
  ACT_HORA TIMESTAMP CHECK (ACT_HORA IS NULL OR datetime(ACT_HORA, '+0 days') IS ACT_HORA),
  ACT_ESTA CHAR(1) COLLATE RTRIM CHECK (length(rtrim(ACT_ESTA, ' ')) <= 1),
  COD_EMPR SMALLINT NOT NULL,
  RMT_IPRO INTEGER NOT NULL,
  COD_USUA CHAR(8) COLLATE RTRIM NOT NULL CHECK (length(rtrim(COD_USUA, ' ')) <= 8),
  COD_PROG CHAR(8) COLLATE RTRIM NOT NULL CHECK (length(rtrim(COD_PROG, ' ')) <= 8),
  FEC_PROC TIMESTAMP CHECK (FEC_PROC IS NULL OR datetime(FEC_PROC, '+0 days') IS FEC_PROC),
  PRIMARY KEY (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG)
);

-- Process flags, numbered per company through GN_CORMT.
CREATE TABLE GN_DLOGF (
  ACT_USUA VARCHAR(8) NOT NULL CHECK (length(rtrim(ACT_USUA, ' ')) <= 8),
  ACT_HORA TIMESTAMP NOT NULL CHECK (datetime(ACT_HORA, '+0 days') IS ACT_HORA),
  ACT_ESTA CHAR(1) COLLATE RTRIM NOT NULL CHECK (length(rtrim(ACT_ESTA, ' ')) <= 1),
  COD_EMPR SMALLINT NOT NULL,
  RMT_LOGP INTEGER NOT NULL,
  COD_USUA CHAR(8) COLLATE RTRIM NOT NULL CHECK (length(rtrim(COD_USUA, ' ')) <= 8),
  COD_PROG CHAR(8) COLLATE RTRIM NOT NULL CHECK (length(rtrim(COD_PROG, ' ')) <= 8),
  FEC_PROC TIMESTAMP NOT NULL CHECK (datetime(FEC_PROC, '+0 days') IS FEC_PROC),
  RMT_FLAG INTEGER NOT NULL,
  TXT_FLAG TEXT,
  PRIMARY KEY (COD_EMPR, RMT_FLAG)
);

-- Running counters, one row per company and table. Exactly these three
-- columns in this order: the counter insert gives no column list.
CREATE TABLE GN_CORMT (
  COD_EMPR SMALLINT NOT NULL,
  NOM_TABL VARCHAR(30) NOT NULL CHECK (length(rtrim(NOM_TABL, ' ')) <= 30),
  RMT_MAXI INTEGER,
  PRIMARY KEY (COD_EMPR, NOM_TABL)
);

-- Payroll accounting movements.
CREATE TABLE NM_NCMOV (
  COD_EMPR SMALLINT NOT NULL,
  FEC_PROC TIMESTAMP NOT NULL CHECK (datetime(FEC_PROC, '+0 days') IS FEC_PROC),
  COD_CONT SMALLINT,
  COD_IPRO SMALLINT,
  CAM_RELA CHAR(20) COLLATE RTRIM CHECK (length(rtrim(CAM_RELA, ' ')) <= 20),
  COD_CONC SMALLINT,
  COD_CUEN CHAR(30) COLLATE RTRIM CHECK (length(rtrim(COD_CUEN, ' ')) <= 30),
  TIP_CONT CHAR(1) COLLATE RTRIM CHECK (length(rtrim(TIP_CONT, ' ')) <= 1),
  CCO_RELA CHAR(30) COLLATE RTRIM CHECK (length(rtrim(CCO_RELA, ' ')) <= 30),
  TIP_REGI CHAR(2) COLLATE RTRIM CHECK (length(rtrim(TIP_REGI, ' ')) <= 2),
  VAL_TRAN REAL,
  NAT_TRAN CHAR(1) COLLATE RTRIM CHECK (length(rtrim(NAT_TRAN, ' ')) <= 1),
  COD_CCOS SMALLINT,
  COD_TERC REAL,
  NRO_DOCU CHAR(20) COLLATE RTRIM CHECK (length(rtrim(NRO_DOCU, ' ')) <= 20),
  FEC_DOCU TIMESTAMP CHECK (FEC_DOCU IS NULL OR datetime(FEC_DOCU, '+0 days') IS FEC_DOCU),
  EST_MOVI CHAR(1) COLLATE RTRIM CHECK (length(rtrim(EST_MOVI, ' ')) <= 1),
  OBS_ERVA VARCHAR(250) CHECK (length(rtrim(OBS_ERVA, ' ')) <= 250)
);
CREATE INDEX NM_NCMOV_FECHA ON NM_NCMOV (COD_EMPR, FEC_PROC);
-- The grouping of a date reads its movements in group order from here, with no sort.
CREATE INDEX NM_NCMOV_AGRUPA ON NM_NCMOV (COD_EMPR, FEC_PROC, TIP_CONT, COD_CUEN, CCO_RELA, COD_TERC, NAT_TRAN, NRO_DOCU, OBS_ERVA, VAL_TRAN);

-- Accounting lines written as table rows, numbered per company and process.
-- OBS_ERVA holds the movement's remark followed by the ten-character date text.
CREATE TABLE NM_PNCOR (
  ACT_USUA VARCHAR(8) NOT NULL CHECK (length(rtrim(ACT_USUA, ' ')) <= 8),
  ACT_HORA TIMESTAMP NOT NULL CHECK (datetime(ACT_HORA, '+0 days') IS ACT_HORA),
  ACT_ESTA CHAR(1) COLLATE RTRIM NOT NULL CHECK (length(rtrim(ACT_ESTA, ' ')) <= 1),
  COD_EMPR SMALLINT NOT NULL,
  NUM_PROC INTEGER NOT NULL,
  NUM_REGI INTEGER NOT NULL,
  TIP_DOCU VARCHAR(4) CHECK (length(rtrim(TIP_DOCU, ' ')) <= 4),
  TIP_CONC VARCHAR(4) CHECK (length(rtrim(TIP_CONC, ' ')) <= 4),
  NUM_DOCU VARCHAR(8) CHECK (length(rtrim(NUM_DOCU, ' ')) <= 8),
  FEC_HAPN TIMESTAMP CHECK (FEC_HAPN IS NULL OR datetime(FEC_HAPN, '+0 days') IS FEC_HAPN),
  COD_CUEN VARCHAR(30) CHECK (length(rtrim(COD_CUEN, ' ')) <= 30),
  CCO_RELA VARCHAR(30) CHECK (length(rtrim(CCO_RELA, ' ')) <= 30),
  COD_TERC REAL,
  DOC_SOPO VARCHAR(20) CHECK (length(rtrim(DOC_SOPO, ' ')) <= 20),
  NUM_DOCS VARCHAR(16) CHECK (length(rtrim(NUM_DOCS, ' ')) <= 16),
  NUM_VENC VARCHAR(2) CHECK (length(rtrim(NUM_VENC, ' ')) <= 2),
  FEC_EMIS TIMESTAMP CHECK (FEC_EMIS IS NULL OR datetime(FEC_EMIS, '+0 days') IS FEC_EMIS),
  FEC_VENC TIMESTAMP CHECK (FEC_VENC IS NULL OR datetime(FEC_VENC, '+0 days') IS FEC_VENC),
  VLR_DEBI REAL,
  VLR_CRED REAL,
  OBS_ERVA VARCHAR(260) CHECK (length(rtrim(OBS_ERVA, ' ')) <= 260),
  CON_TABL VARCHAR(20) CHECK (length(rtrim(CON_TABL, ' ')) <= 20),
  PRIMARY KEY (COD_EMPR, NUM_PROC, NUM_REGI)
);

-- Export register: one row per run that wrote a flat file or NM_PNCOR rows, numbered per company.
-- EST_EXPO: L clean, E with errors, D stopped, F failed; IND_REEX: S when the user confirmed a re-export.
-- HSH_ARCH is the file's SHA-256 in hexadecimal; a table run has NUM_PROC instead.
CREATE TABLE NM_REXPO (
  ACT_USUA VARCHAR(8) NOT NULL CHECK (length(rtrim(ACT_USUA, ' ')) <= 8),
  ACT_HORA TIMESTAMP NOT NULL CHECK (datetime(ACT_HORA, '+0 days') IS ACT_HORA),
  ACT_ESTA CHAR(1) COLLATE RTRIM NOT NULL CHECK (length(rtrim(ACT_ESTA, ' ')) <= 1),
  COD_EMPR SMALLINT NOT NULL,
  RMT_EXPO INTEGER NOT NULL,
  FEC_PROC TIMESTAMP NOT NULL CHECK (datetime(FEC_PROC, '+0 days') IS FEC_PROC),
  COD_CONT VARCHAR(20) NOT NULL CHECK (length(rtrim(COD_CONT, ' ')) <= 20),
  NOM_ARCH VARCHAR(4096) CHECK (length(NOM_ARCH) <= 4096),
  HSH_ARCH CHAR(64) COLLATE RTRIM CHECK (length(rtrim(HSH_ARCH, ' ')) <= 64),
  NUM_PROC INTEGER,
  NUM_LINE INTEGER NOT NULL,
  VLR_DEBI REAL NOT NULL,
  VLR_CRED REAL NOT NULL,
  EST_EXPO CHAR(1) COLLATE RTRIM NOT NULL CHECK (length(rtrim(EST_EXPO, ' ')) <= 1),
  IND_REEX CHAR(1) COLLATE RTRIM NOT NULL CHECK (length(rtrim(IND_REEX, ' ')) <= 1),
  PRIMARY KEY (COD_EMPR, RMT_EXPO)
);
CREATE INDEX NM_REXPO_CORRIDA ON NM_REXPO (COD_EMPR, FEC_PROC, COD_CONT);
CREATE INDEX NM_REXPO_HASH ON NM_REXPO (HSH_ARCH);

-- Countries.
CREATE TABLE gn_paise (
  cod_pais SMALLINT NOT NULL PRIMARY KEY,
  nom_pais VARCHAR(40) NOT NULL CHECK (length(rtrim(nom_pais, ' ')) <= 40),
  abr_pais VARCHAR(8) CHECK (length(rtrim(abr_pais, ' ')) <= 8),
  ind_pais INTEGER,
  cod_mone SMALLINT,
  act_usua VARCHAR(8) CHECK (length(rtrim(act_usua, ' ')) <= 8),
  act_hora TIMESTAMP CHECK (act_hora IS NULL OR datetime(act_hora, '+0 days') IS act_hora),
  act_esta CHAR(1) COLLATE RTRIM CHECK (length(rtrim(act_esta, ' ')) <= 1)
);

-- Political division: a department has cod_mpio = 0, a municipality
-- cod_mpio > 0 and cod_loca = 0, a locality cod_loca > 0.
CREATE TABLE gn_divip (
  cod_pais SMALLINT NOT NULL,
  cod_dpto SMALLINT NOT NULL,
  cod_mpio SMALLINT NOT NULL,
  cod_loca SMALLINT NOT NULL,
  nom_mpio VARCHAR(30) NOT NULL CHECK (length(rtrim(nom_mpio, ' ')) <= 30),
  PRIMARY KEY (cod_pais, cod_dpto, cod_mpio, cod_loca)
);

-- Users of the network server. HSH_CLAV is libsodium's argon2id string (its
-- cost, salt and hash), never the password. Instants (FEC_*) in these four
-- tables are UTC milliseconds since 1970, compared as numbers on every engine.
-- NUM_FALL counts failed sign-ins since FEC_ULTI's window began; FEC_BLOQ is
-- the end of a lock.
CREATE TABLE GN_USUAR (
  COD_USUA VARCHAR(8) NOT NULL PRIMARY KEY CHECK (length(COD_USUA) BETWEEN 1 AND 8),
  HSH_CLAV VARCHAR(128) NOT NULL CHECK (length(HSH_CLAV) <= 128),
  IND_ACTI SMALLINT NOT NULL DEFAULT 1 CHECK (IND_ACTI IN (0, 1)),
  NUM_FALL INTEGER NOT NULL DEFAULT 0,
  FEC_ULTI BIGINT,
  FEC_BLOQ BIGINT
);

-- Companies each user may work on.
CREATE TABLE GN_USEMP (
  COD_USUA VARCHAR(8) NOT NULL REFERENCES GN_USUAR (COD_USUA) ON DELETE CASCADE,
  COD_EMPR SMALLINT NOT NULL,
  PRIMARY KEY (COD_USUA, COD_EMPR)
);

-- Sign-in sessions, found by the hash (BLAKE2b, hex) of their token; the token
-- itself is never stored.
CREATE TABLE GN_SESIO (
  HSH_SESI CHAR(64) NOT NULL PRIMARY KEY CHECK (length(HSH_SESI) <= 64),
  COD_USUA VARCHAR(8) NOT NULL REFERENCES GN_USUAR (COD_USUA) ON DELETE CASCADE,
  FEC_CREA BIGINT NOT NULL,
  FEC_EXPI BIGINT NOT NULL
);
CREATE INDEX GN_SESIO_USUARIO ON GN_SESIO (COD_USUA);
CREATE INDEX GN_SESIO_EXPIRA ON GN_SESIO (FEC_EXPI);

-- Failed sign-ins not kept on a user: TIP_FALL 'U' a name that is no user,
-- 'O' a peer address, whatever names it tried.
CREATE TABLE GN_FALLO (
  TIP_FALL CHAR(1) NOT NULL CHECK (length(TIP_FALL) <= 1),
  COD_FALL VARCHAR(64) NOT NULL CHECK (length(COD_FALL) <= 64),
  NUM_FALL INTEGER NOT NULL,
  FEC_ULTI BIGINT NOT NULL,
  FEC_BLOQ BIGINT,
  PRIMARY KEY (TIP_FALL, COD_FALL)
);
