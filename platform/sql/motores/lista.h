// The engines, one line each: the function of its file in motores/ that returns it. A connection
// text is offered to them in this order; one that none recognises is an SQLite file.
CNM_MOTOR(MotorSqlite)
CNM_MOTOR(MotorPg)
CNM_MOTOR(MotorOdbc)
